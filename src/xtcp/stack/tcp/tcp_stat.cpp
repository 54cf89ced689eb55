#include "xtcp/stack/tcp/tcp_stat.h"

namespace xtcp {

tcpstat_t tcpstat;

}  // namespace xtcp
