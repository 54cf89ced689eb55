/*
 * Defines the virtual destructor out of line; the class needs no other code.
 */
#include "toolbar/v2or_toolbar_settings.h"

V2ORToolbarSettings::~V2ORToolbarSettings() = default;
