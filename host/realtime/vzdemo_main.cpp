// vzdemo: the show in a window, with sound. It takes no command line.
#include "host/realtime/realtime_host.h"
#include "tools/assets/check.h"

int main() {
    vzassets::warn_about_data(".", "vzdemo", stderr);   // what the data directory lacks
    return run_realtime(realtime_options_from_env());
}
