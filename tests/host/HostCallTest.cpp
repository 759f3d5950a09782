// What a host may count on around a call of the export in its own process: how the call ended,
// a constant block left untouched, a refusal for the wrong thread, and its locale back.
#include "host/Conf.h"
#include "host/HostCall.h"
#include "host/LabelRun.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/param_block_builder.h"

#include "OpenDialog.h"

#include <za_zavevoz.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using namespace kv;

namespace {

// The family's product as a C host lays it out, its reference count 1.
class ProductBlock {
public:
    // The second argument, 1, is the block's reference count. Each test checks that the count is
    // back at 1 after a call, which shows the call gave back any reference it took.
    ProductBlock() : block_(kvtest_block_new(KV_PARAM_SLOTS, 1))
    {
        // Every slot first gets an empty text, so no slot is left without a value before the few
        // that the product needs are set.
        for (int slot = 0; slot < KV_PARAM_SLOTS; ++slot)
            text(slot, "");
        text(0, "CAMISA POLO");
        text(1, "789123456789");
        kvtest_set_double(block_, 3, 59.9);
        kvtest_set_integer(block_, 4, 0);
        kvtest_set_integer(block_, 11, 0);
    }
    ~ProductBlock() { kvtest_block_free(block_); }
    ProductBlock(const ProductBlock &) = delete;
    ProductBlock &operator=(const ProductBlock &) = delete;

    // The length is passed from strlen. The final -1 is passed through to kvtest_set_string
    // unchanged.
    void text(int slot, const char *value) { kvtest_set_string(block_, slot, value, int32_t(std::strlen(value)), -1); }
    const KvVariant *elements() const { return kvtest_block_elements(block_); }
    int32_t refcount() const { return kvtest_block_refcount(block_); }

private:
    KvTestBlock *block_;
};

class HostCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EnsureApplication();
    }
    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
};

TEST_F(HostCallTest, ResultTellsHowTheLastCallEnded)
{
    QByteArray job;
    // "Imprimir" on the thermal printer, its job kept here, with so many copies.
    auto printThermal = [&job](int copies) {
        // Builds the action that runs while the dialog is open. The job is captured by reference,
        // so a print leaves its bytes in the job variable above.
        return [&job, copies](TMainBarcode &d) {
            d.JobSink = [&job](const QByteArray &bytes) { job = bytes; };
            Confs->CbTipoImpressora->setText(ThermalPrinterType);
            d.EQtdCopias->setValue(copies);
            d.BImp->click();
        };
    };
    struct Case {
        const char *name;
        std::function<void(TMainBarcode &)> whileOpen;
        int32_t result;
        bool reportsError;
    };
    const Case cases[] = {
        {"closed at once", {}, KV_RESULT_CLOSED, false},
        {"Imprimir on Zebra, which prints nothing",
         [](TMainBarcode &d) {
             Confs->CbTipoImpressora->setText(QStringLiteral("Zebra"));
             d.BImp->click();
         },
         KV_RESULT_CLOSED, false},
        {"Imprimir refused for its copies", printThermal(0), KV_RESULT_CLOSED, true},
        {"Imprimir on the thermal printer", printThermal(1), KV_RESULT_PRINTED, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sink->messages.clear();
        job.clear();
        ProductBlock block;
        // whileDialogOpen returns whether the dialog appeared. It runs the case's action while the
        // dialog is open, if the case has one.
        EXPECT_TRUE(whileDialogOpen([&] { ShowKvBarcode(block.elements()); }, c.whileOpen));
        EXPECT_EQ(ShowKvBarcodeResult(), c.result);
        EXPECT_EQ(block.refcount(), 1);
        EXPECT_EQ(sink->messages.size(), c.reportsError ? 1 : 0);
        // The product code reaches the job only in the case that printed.
        EXPECT_EQ(job.contains("789123456789"), c.result == KV_RESULT_PRINTED);
    }
}

TEST_F(HostCallTest, RefusedBlockIsTheResultAndNothingIsShown)
{
    ProductBlock priceNoNumber;
    priceNoNumber.text(3, "cinquenta");
    // A block one slot short, with reference count -1, is one of three refused inputs. The others
    // are a price that is not a number and a null pointer. It is freed by hand because no wrapper
    // owns it.
    KvTestBlock *shortBlock = kvtest_block_new(KV_PARAM_SLOTS - 1, -1);
    for (const KvVariant *elements : {priceNoNumber.elements(), kvtest_block_elements(shortBlock),
                                      static_cast<const KvVariant *>(nullptr)}) {
        sink->messages.clear();
        // False shows that the dialog never opened. The refusal is reported once, as an error.
        EXPECT_FALSE(whileDialogOpen([elements] { ShowKvBarcode(elements); }));
        EXPECT_EQ(ShowKvBarcodeResult(), KV_RESULT_REFUSED_BLOCK);
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    }
    EXPECT_EQ(priceNoNumber.refcount(), 1);
    kvtest_block_free(shortBlock);
}

// A constant block and its texts in memory the process cannot write: a write would crash.
TEST_F(HostCallTest, ConstantBlockInReadOnlyMemoryIsOnlyRead)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    void *page = mmap(nullptr, size_t(pageSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    char *at = static_cast<char *>(page);
    const int32_t header[2] = {-1, KV_PARAM_SLOTS};
    // The block header holds a reference count of -1 and the slot count. The records follow it,
    // and the texts follow the records.
    std::memcpy(at, header, sizeof header);
    auto *records = reinterpret_cast<KvVariant *>(at + sizeof header);
    char *texts = at + sizeof header + KV_PARAM_SLOTS * sizeof(KvVariant);
    const char *values[KV_PARAM_SLOTS] = {"CAMISA POLO", "789123456789", "", "59,90", "0", "VESTUARIO",
                                          "MALHARIA SUL", "AZUL", "M", "", "", "0"};
    for (int slot = 0; slot < KV_PARAM_SLOTS; ++slot) {
        // Each text is preceded by its own header of -1 and its length, and is NUL-terminated. The
        // record points just past that header.
        const int32_t text[2] = {-1, int32_t(std::strlen(values[slot]))};
        std::memcpy(texts, text, sizeof text);
        std::memcpy(texts + sizeof text, values[slot], std::strlen(values[slot]) + 1);
        records[slot] = KvVariant{};
        records[slot].vtype = KV_VT_STRING;
        records[slot].value.pointer_value = texts + sizeof text;
        // The next text starts on an 8-byte boundary. For "CAMISA POLO", 8 + 11 + 1 = 20 bytes
        // round up to 24.
        texts += (sizeof text + std::strlen(values[slot]) + 1 + 7) / 8 * 8;
    }
    // The page becomes read-only only after it has been filled. From then on, any write by the
    // call would fault the process.
    ASSERT_EQ(mprotect(page, size_t(pageSize), PROT_READ), 0);

    QString description, size;
    EXPECT_TRUE(whileDialogOpen([records] { ShowKvBarcode(records); }, [&](TMainBarcode &d) {
        description = d.EDescricao->text();
        size = d.eGrade->text();
    }));
    EXPECT_EQ(ShowKvBarcodeResult(), KV_RESULT_CLOSED);
    EXPECT_EQ(description, QStringLiteral("CAMISA POLO"));
    EXPECT_EQ(size, QStringLiteral("M"));
    // The header is compared after the call as well, which shows the reference count of -1 was
    // left unchanged.
    EXPECT_EQ(std::memcmp(at, header, sizeof header), 0);
    munmap(page, size_t(pageSize));
}

TEST_F(HostCallTest, CallFromAnotherThreadIsRefusedAtOnceAndTheDialogsThreadCallsAgain)
{
    ProductBlock block;
    int32_t otherResult = KV_RESULT_NO_CALL;
    std::string otherError;
    int32_t refcountDuringRefusal = 0;
    EXPECT_TRUE(whileDialogOpen([&] { ShowKvBarcode(block.elements()); },
                                [&](TMainBarcode &) {
                                    // The refusal goes to standard error, so it is captured around
                                    // the other thread's call only.
                                    testing::internal::CaptureStderr();
                                    std::thread other([&] {
                                        // This call is made while the dialog is still open on the
                                        // test's thread, so the other thread's call must return at
                                        // once instead of waiting.
                                        ShowKvBarcode(block.elements());
                                        otherResult = ShowKvBarcodeResult();
                                        refcountDuringRefusal = block.refcount();
                                    });
                                    other.join();
                                    otherError = testing::internal::GetCapturedStderr();
                                }));
    EXPECT_EQ(otherResult, KV_RESULT_WRONG_THREAD);
    // Only the open call's own reference.
    EXPECT_EQ(refcountDuringRefusal, 2);
    EXPECT_EQ(otherError, "error: ShowKvBarcode was called from a thread other than the one the label dialog "
                          "runs on (the thread of the first call): the call is refused\n");
    // The refusal is the other thread's result; this thread's call ended as the operator closed it.
    EXPECT_EQ(ShowKvBarcodeResult(), KV_RESULT_CLOSED);

    // A second call from the first thread still opens the dialog, and the block's count is back at
    // 1 afterwards.
    EXPECT_TRUE(whileDialogOpen([&] { ShowKvBarcode(block.elements()); }));
    EXPECT_EQ(ShowKvBarcodeResult(), KV_RESULT_CLOSED);
    EXPECT_EQ(block.refcount(), 1);
    EXPECT_TRUE(sink->messages.isEmpty());
}

// The C++ global locale goes back as well as every C category; a C host's view is tested from a
// process of its own (HostProcessTest).
TEST(HostLocaleGuard, PutsBackTheCxxGlobalLocaleAndEveryCategory)
{
    // Both kinds of locale are saved so the process can be restored for later tests.
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    const std::locale cxxBefore;
    // Two rounds: one where the host's C++ global is classic and one where it is C.UTF-8. Inside
    // the guard the opposite is set, along with LC_NUMERIC and LC_TIME.
    for (bool hostSetCxxGlobal : {false, true}) {
        SCOPED_TRACE(hostSetCxxGlobal);
        const std::locale hostGlobal = hostSetCxxGlobal ? std::locale("C.UTF-8") : std::locale::classic();
        std::locale::global(hostGlobal);
        // std::locale::global sets the C locale too when the locale has a name, so LC_NUMERIC is
        // set afterwards and the host's C state is read only after both.
        std::setlocale(LC_NUMERIC, "C");
        const std::string hostC = std::setlocale(LC_ALL, nullptr);
        {
            const HostLocaleGuard guard;
            std::locale::global(hostSetCxxGlobal ? std::locale::classic() : std::locale("C.UTF-8"));
            std::setlocale(LC_NUMERIC, "C.UTF-8");
            std::setlocale(LC_TIME, "C.UTF-8");
        }
        // Leaving the guard's scope must bring back both the C++ global locale and every C
        // category.
        EXPECT_EQ(std::locale().name(), hostGlobal.name());
        EXPECT_EQ(std::setlocale(LC_ALL, nullptr), hostC);
    }
    std::locale::global(cxxBefore);
    std::setlocale(LC_ALL, cBefore.c_str());
}

} // namespace
