#include <za_zavevoz.h>

#include "host/LabelRun.h"
#include "platform/Messages.h"
#include "platform/ParamBlock.h"

#include <cstdio>
#include <exception>

extern "C" void ShowKvBarcode(const KvVariant *params)
{
    // Nothing may leave a C entry point: every failure is reported to the operator here.
    try {
        kv::ParamBlockReference reference(params);
        kv::EnsureApplication();
        kv::runGuarded([params] { kv::ShowLabelDialog(params); });
    } catch (const std::exception &e) {
        // No message box can be shown without a widget application.
        std::fprintf(stderr, "Za_Zavevoz: %s\n", e.what());
    } catch (...) {
    }
}
