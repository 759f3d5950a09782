#include "host/HostCall.h"

#include <QCoreApplication>
#include <QThread>

#include <clocale>
#include <iterator>
#include <mutex>
#include <thread>

namespace kv {

namespace {

// LC_ALL's composite name is the C library's own business; category by category is portable.
constexpr int LocaleCategories[] = {LC_CTYPE,   LC_NUMERIC, LC_TIME,    LC_COLLATE,     LC_MONETARY,
                                    LC_MESSAGES, LC_PAPER,  LC_NAME,    LC_ADDRESS,     LC_TELEPHONE,
                                    LC_MEASUREMENT, LC_IDENTIFICATION};

} // namespace

HostLocaleGuard::HostLocaleGuard()
{
    categoryNames_.reserve(std::size(LocaleCategories));
    for (int category : LocaleCategories) {
        const char *name = std::setlocale(category, nullptr);
        categoryNames_.emplace_back(name ? name : "C");
    }
}

HostLocaleGuard::~HostLocaleGuard()
{
    // Setting the C++ global locale also sets the C one, so it goes back first.
    if (std::locale() != cxxGlobal_)
        std::locale::global(cxxGlobal_);
    for (std::size_t i = 0; i < categoryNames_.size(); ++i) {
        const char *now = std::setlocale(LocaleCategories[i], nullptr);
        if (!now || categoryNames_[i] != now)
            std::setlocale(LocaleCategories[i], categoryNames_[i].c_str());
    }
}

bool OnUserInterfaceThread()
{
    static std::mutex mutex;
    static std::thread::id owner;
    const std::lock_guard lock(mutex);
    if (owner == std::thread::id()) {
        if (const QCoreApplication *app = QCoreApplication::instance();
            app && app->thread() != QThread::currentThread())
            return false;
        owner = std::this_thread::get_id();
    }
    return owner == std::this_thread::get_id();
}

} // namespace kv
