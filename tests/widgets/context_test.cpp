// The UI context and what hangs on it: monitored pointers, the global event handler,
// the skins it owns, the style sheet new controls copy, the window queues, and the ten
// global fonts.
#include <gtest/gtest.h>

#include <pango/pango.h>

#include "widgets/gtk/v2or_font_private.h"
#include "widgets/v2or_global_event_handler.h"
#include "widgets/v2or_global_fonts.h"
#include "widgets/v2or_instance_global_data.h"
#include "widgets/v2or_skin_factory.h"
#include "widgets/v2or_style.h"

namespace {

TEST(Context, MonitoredPointersReadNullOnceTheContextIsGone)
{
    // The context is made on the heap so the test can delete it and then look at the pointers
    // registered on it.
    auto* data = new V2ORInstanceGlobalData;
    V2ORInstanceGlobalData* watched = data;
    V2ORInstanceGlobalData* twice = data;
    V2ORInstanceGlobalData* dropped = data;
    data->RegisterMonitoredPointer(&watched);
    data->RegisterMonitoredPointer(&twice);
    data->RegisterMonitoredPointer(&twice);
    data->RegisterMonitoredPointer(&dropped);
    data->UnRegisterMonitoredPointer(&twice);  // one entry: one removal takes it
    data->UnRegisterMonitoredPointer(&dropped);
    // Deleting the context writes null only into pointers that are still registered, here just
    // watched; twice and dropped keep the old address, which the checks below compare but never
    // dereference.
    delete data;
    EXPECT_EQ(watched, nullptr);
    EXPECT_EQ(twice, data);
    EXPECT_EQ(dropped, data);
}

TEST(Context, GlobalEventHandlerJoinsContexts)
{
    // The handler outlives both contexts in the block, so it sees each of them leave when they go
    // out of scope.
    V2ORGlobalEventHandler handler;
    {
        V2ORInstanceGlobalData toolbar, notifications;
        EXPECT_EQ(toolbar.GetGlobalEventHandler(), nullptr);
        toolbar.SetGlobalEventHandler(&handler);
        notifications.SetGlobalEventHandler(&handler);
        toolbar.SetGlobalEventHandler(nullptr);  // changes nothing
        EXPECT_EQ(toolbar.GetGlobalEventHandler(), &handler);
        // Contexts are listed in the order they joined; the null set above kept the toolbar in the
        // list.
        EXPECT_EQ(handler.GetContexts(), (std::list<V2ORInstanceGlobalData*>{&toolbar, &notifications}));
        // With no controls in either joined context, a lookup by id comes back null.
        EXPECT_EQ(handler.GetElementControlByID(5, 0), nullptr);
        handler.SendEvent(1, 2, 3, 4);  // no listeners
    }
    EXPECT_TRUE(handler.GetContexts().empty());  // each context left as it died

    // A handler that dies first is forgotten by the contexts it joined.
    V2ORInstanceGlobalData data;
    auto* early = new V2ORGlobalEventHandler;
    data.SetGlobalEventHandler(early);
    // Deleting the handler must clear the context's pointer to it, or the getter below would
    // return a dangling address.
    delete early;
    EXPECT_EQ(data.GetGlobalEventHandler(), nullptr);
}

TEST(Context, OwnsTheSkinsTheToolbarInstalls)
{
    struct TestSkins : V2ORSkinFactory {
        // The counter lives outside the skin and is held by reference, so the test can still read
        // it after the skin is deleted.
        explicit TestSkins(int& deaths) : deaths(deaths) {}
        ~TestSkins() override { ++deaths; }
        int& deaths;
    };
    int deaths = 0;
    {
        V2ORInstanceGlobalData data;
        EXPECT_EQ(data.GetV2ORSkins(), nullptr);
        data.SetV2ORSkins(new TestSkins(deaths));
        auto* second = new TestSkins(deaths);
        data.SetV2ORSkins(second);  // the first goes
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(data.GetV2ORSkins(), second);
    }
    // Leaving the block destroyed the context, which deleted the skin still installed: the second
    // death.
    EXPECT_EQ(deaths, 2);
}

TEST(Context, StyleSheetAndWindowQueues)
{
    V2ORInstanceGlobalData data;
    V2ORStyleSheet* sheet = data.GetGlobalStyleSheet();
    // These defaults of the shared sheet are what a control built before any change keeps, as the
    // control tests check.
    EXPECT_EQ(sheet->m_pFont, &gG2Font);
    EXPECT_EQ(sheet->m_nTextColor, 0xFF505050u);
    EXPECT_TRUE(sheet->m_bDrawBackground);
    EXPECT_EQ(sheet->m_eTextFlags, 0u);
    // The getter hands out the sheet itself, not a copy, so this write is seen by the next call.
    sheet->m_pFont = &gG2BoldFont13;
    EXPECT_EQ(data.GetGlobalStyleSheet()->m_pFont, &gG2BoldFont13);

    // A null window stands for one never registered: the queue lookup gives null and unregistering
    // it does nothing.
    V2ORLayoutWindow* unknown = nullptr;  // never registered
    EXPECT_EQ(data.GetWindowMessageQueue(unknown), nullptr);
    data.UnRegisterWindow(unknown);
    EXPECT_TRUE(data.GetPopupWindowList().empty());
    EXPECT_TRUE(data.GetChildWindowList().empty());
    EXPECT_EQ(data.GetElementControlByID(0, 0), nullptr);
    data.SetHwndParent(nullptr);
    data.SetInstance(&data);
    EXPECT_EQ(data.GetInstance(), &data);
    EXPECT_EQ(data.GetOwnerThreadID(), 0u);  // the GUI thread is not one of the emulation's threads
}

TEST(Context, TheTenGlobalFonts)
{
    const struct {
        const V2ORFont* font;
        int size;
        PangoWeight weight;
    } fonts[] = {
        {&gG2Font, 12, PANGO_WEIGHT_NORMAL},       {&gG2BoldFont, 12, PANGO_WEIGHT_BOLD},
        {&gG2Font13, 13, PANGO_WEIGHT_NORMAL},     {&gG2Font14, 14, PANGO_WEIGHT_NORMAL},
        {&gG2BoldFont13, 13, PANGO_WEIGHT_BOLD},   {&gG2Font16, 16, PANGO_WEIGHT_NORMAL},
        {&gG2BoldFont16, 16, PANGO_WEIGHT_BOLD},   {&gG2BoldFont18, 18, PANGO_WEIGHT_BOLD},
        {&gG2Font26, 26, PANGO_WEIGHT_NORMAL},     {&gG2MenuItemFont, 16, PANGO_WEIGHT_NORMAL},
    };
    for (const auto& f : fonts) {
        // get() yields a pointer to the description pointer, hence the dereference.
        PangoFontDescription* description = *f.font->get();
        EXPECT_STREQ(pango_font_description_get_family(description), "Tahoma");
        // Pango keeps sizes in PANGO_SCALE units, so the 12 font must read 12 * 1024 = 12288.
        EXPECT_EQ(pango_font_description_get_size(description), f.size * PANGO_SCALE);
        // An absolute size is in device units rather than points.
        EXPECT_TRUE(pango_font_description_get_size_is_absolute(description));
        EXPECT_EQ(pango_font_description_get_weight(description), f.weight);
    }
}

}  // namespace
