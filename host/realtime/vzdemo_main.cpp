// vzdemo: the show in a window, with sound. It takes no command line.
#include "host/realtime/realtime_host.h"

int main() { return run_realtime(realtime_options_from_env()); }
