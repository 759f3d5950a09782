#pragma once

#include <locale>
#include <string>
#include <vector>

namespace kv {

// The host's C locale, every category, and its C++ global locale, taken on construction and put
// back on destruction: the application object the library creates sets the process's locale from
// the environment, and a host's printf and strtod must not change under it.
class HostLocaleGuard {
public:
    HostLocaleGuard();
    ~HostLocaleGuard();
    HostLocaleGuard(const HostLocaleGuard &) = delete;
    HostLocaleGuard &operator=(const HostLocaleGuard &) = delete;

private:
    std::locale cxxGlobal_;
    std::vector<std::string> categoryNames_;
};

// Whether the calling thread is the one the label dialog runs on: the thread of a Qt host's own
// application, else the thread of the first call, which creates the library's. Qt's widgets
// live on that one thread for the life of the process.
bool OnUserInterfaceThread();

} // namespace kv
