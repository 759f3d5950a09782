#include <za_zavevoz.h>

#include "host/HostCall.h"
#include "host/LabelRun.h"
#include "platform/core/Messages.h"
#include "platform/core/ParamBlock.h"

namespace {

// Each host thread asks about its own last call; a refused call from another thread leaves the
// user-interface thread's answer alone.
thread_local int32_t lastResult = KV_RESULT_NO_CALL;

int32_t showOnUserInterfaceThread(const KvVariant *params)
{
    const kv::HostLocaleGuard hostLocale;
    int32_t result = KV_RESULT_ERROR;
    kv::runGuarded([params, &result] {
        kv::ParamBlockReference reference(params);
        try {
            kv::EnsureApplication();
        } catch (const kv::ENoDisplay &) {
            result = KV_RESULT_NO_DISPLAY;
            throw;
        }
        kv::LabelDialogEnd end;
        try {
            end = kv::ShowLabelDialog(params);
        } catch (const kv::EVariantTypeCastError &) {
            // What the block and its slots throw while the dialog is filled: nothing was shown.
            result = KV_RESULT_REFUSED_BLOCK;
            throw;
        } catch (const kv::EConvertError &) {
            result = KV_RESULT_REFUSED_BLOCK;
            throw;
        }
        switch (end) {
        case kv::LabelDialogEnd::Closed:
            result = KV_RESULT_CLOSED;
            break;
        case kv::LabelDialogEnd::Printed:
            result = KV_RESULT_PRINTED;
            break;
        case kv::LabelDialogEnd::Terminated:
            result = KV_RESULT_ERROR;
            break;
        }
    });
    return result;
}

int32_t show(const KvVariant *params)
{
    if (!kv::OnUserInterfaceThread()) {
        // Qt's widgets cannot leave their thread, and a message box cannot be shown from this
        // one: the host hears of it on standard error, as of a missing display.
        kv::StderrMessageSink().show(
            kv::MessageKind::Error,
            QStringLiteral("ShowKvBarcode was called from a thread other than the one the label dialog "
                           "runs on (the thread of the first call): the call is refused"));
        return KV_RESULT_WRONG_THREAD;
    }
    return showOnUserInterfaceThread(params);
}

} // namespace

extern "C" void ShowKvBarcode(const KvVariant *params)
{
    // Nothing may leave a C entry point, nor end the host's process: every failure, no display
    // for the dialog included, is reported through the message sink.
    try {
        lastResult = show(params);
    } catch (...) {
        lastResult = KV_RESULT_ERROR;
    }
}

extern "C" int32_t ShowKvBarcodeResult(void)
{
    return lastResult;
}
