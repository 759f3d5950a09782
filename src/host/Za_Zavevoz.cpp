#include <za_zavevoz.h>

#include "host/LabelRun.h"
#include "platform/core/Messages.h"
#include "platform/core/ParamBlock.h"

extern "C" void ShowKvBarcode(const KvVariant *params)
{
    // Nothing may leave a C entry point, nor end the host's process: every failure, no display
    // for the dialog included, is reported through the message sink.
    try {
        kv::runGuarded([params] {
            kv::ParamBlockReference reference(params);
            kv::EnsureApplication();
            kv::ShowLabelDialog(params);
        });
    } catch (...) {
    }
}
