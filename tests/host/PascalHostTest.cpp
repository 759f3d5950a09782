// A host written in Free Pascal: the za_zavevoz unit and the host's code (tests/support/
// pascal_host.pas) compiled with fpc on the spot into a small library that this process loads,
// so that the dialog the Pascal call opens can be read here. The library is linked with
// libZa_Zavevoz.so as a host links it; this program exports its own ShowKvBarcode and
// ShowKvBarcodeResult, which the dynamic linker binds first, so the calls reach the exports
// compiled into this program.
#include "host/LabelRun.h"
#include "support/CompanyChain.h"
#include "support/ExternalTools.h"
#include "support/FreePascal.h"
#include "support/RecordingSink.h"
#include "support/param_block_builder.h"

#include "OpenDialog.h"

#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <ostream>
#include <xmmintrin.h>

using namespace kv;

namespace {

// The products that pascal_host.pas sends (its TProduct).
enum PascalProduct { PriceAsDouble, PriceAsCurrency, OtherKinds, ArrayInSlot2, ObjectInSlot9 };

// Returns a Pascal LongBool: 0 or -1.
using SendProduct = int32_t (*)(int32_t product, char *message, int32_t messageSize, intptr_t *heapKept,
                                int32_t *lastResult);

// What the dialog shows of the twelve slots.
struct Slots {
    QString description, code;
    QStringList additional;
    double price;
    int sizeWidth;
    QString group, supplier, colour, size, reference, colourCode;
    int colourWidth;
    bool operator==(const Slots &) const = default;
};

void PrintTo(const Slots &s, std::ostream *os)
{
    *os << s.description.toStdString() << " | " << s.code.toStdString() << " | "
        << s.additional.join(QLatin1Char('/')).toStdString() << " | " << s.price << " | " << s.sizeWidth
        << " | " << s.group.toStdString() << " | " << s.supplier.toStdString() << " | "
        << s.colour.toStdString() << " | " << s.size.toStdString() << " | " << s.reference.toStdString()
        << " | " << s.colourCode.toStdString() << " | " << s.colourWidth;
}

Slots slotsOf(const TMainBarcode &d)
{
    return {d.EDescricao->text(), d.eBarCode->text(),   d.EAdicionais->Lines(), d.EValor->Value(),
            d.FGradeWidth,        d.EGrupoMerc->text(), d.EFornecedor->text(),  d.eDescricaoCor->text(),
            d.eGrade->text(),     d.eRefA->text(),      d.eCodCor->text(),      d.FCodCorWidth};
}

// Compiles pascal_host.pas once for the whole program and gives its SendProduct.
SendProduct compilePascalHost()
{
    static QTemporaryDir out;
    static SendProduct send = nullptr;
    if (send)
        return send;
    // The runpath finds libZa_Zavevoz.so as an installed host finds it.
    const FpcRun fpc = compilePascal(
        QStringLiteral(KV_PASCAL_HOST_SOURCE), out.path(),
        {QStringLiteral("-k-rpath=") + QFileInfo(QStringLiteral(KV_LIBRARY_FILE)).absolutePath()});
    EXPECT_TRUE(fpc.built) << fpc.output.toStdString();
    if (!fpc.built)
        return nullptr;
    static QLibrary library(out.filePath(QStringLiteral("libpascal_host.so")));
    send = reinterpret_cast<SendProduct>(library.resolve("SendProduct"));
    EXPECT_NE(send, nullptr) << library.errorString().toStdString();
    return send;
}

// What one call of the Pascal host left: the exception it raised, the bytes the unit kept,
// whether the Pascal program's floating-point exception mask was back after the call, and what
// ShowKvBarcodeResult said then.
struct PascalCall {
    bool shown;
    QString exception;
    intptr_t heapKept;
    bool maskRestored;
    int32_t result;
};

class PascalHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KV_REQUIRE_TOOL("fpc") << "; Debian package fp-compiler";
        ASSERT_TRUE(dir.isValid());
        EnsureApplication();
        send = compilePascalHost();
        ASSERT_NE(send, nullptr);
    }

    PascalCall callPascal(PascalProduct product, const std::function<void(TMainBarcode &)> &whileOpen = {})
    {
        char message[512];
        intptr_t heapKept = -1;
        int32_t result = -1;
        bool maskRestored = false;
        const bool shown = whileDialogOpen(
            [&] { maskRestored = send(product, message, sizeof message, &heapKept, &result) != 0; }, whileOpen);
        return {shown, QString::fromUtf8(message), heapKept, maskRestored, result};
    }

    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    SendProduct send = nullptr;
};

// The library's code runs as C code expects: with every floating-point exception masked.
void expectFloatingPointExceptionsMasked()
{
    EXPECT_EQ(_mm_getcsr() & 0x1F80u, 0x1F80u);
    EXPECT_EQ(fegetexcept(), 0);
}

TEST_F(PascalHostTest, FamilysProductArrivesInEverySlot)
{
    for (PascalProduct product : {PriceAsDouble, PriceAsCurrency}) {
        SCOPED_TRACE(product);
        Slots shown{};
        const PascalCall call = callPascal(product, [&](TMainBarcode &d) {
            shown = slotsOf(d);
            expectFloatingPointExceptionsMasked();
        });
        ASSERT_TRUE(call.shown) << call.exception.toStdString();
        EXPECT_EQ(call.exception, QString());
        EXPECT_EQ(call.heapKept, 0);
        EXPECT_TRUE(call.maskRestored);
        EXPECT_EQ(call.result, KV_RESULT_CLOSED);
        EXPECT_TRUE(sink->messages.isEmpty()) << sink->messages.value(0).text.toStdString();
        const Slots sent{QStringLiteral("CAMISA POLO ALGODÃO"),
                         QStringLiteral("7891234567895"),
                         {QStringLiteral("Malha piquê"), QStringLiteral("Lavar à mão")},
                         59.9,
                         3,
                         QStringLiteral("CONFECÇÃO"),
                         QStringLiteral("MALHARIA SÃO JOSÉ"),
                         QStringLiteral("AZUL-CÉU"),
                         QStringLiteral("M"),
                         QString(), // Null
                         QString(),
                         2};
        EXPECT_EQ(shown, sent);
    }
}

TEST_F(PascalHostTest, OtherKindsOfValueReadAsTheSameValuesFromACHost)
{
    Slots fromPascal{};
    const PascalCall call = callPascal(OtherKinds, [&](TMainBarcode &d) { fromPascal = slotsOf(d); });
    ASSERT_TRUE(call.shown) << call.exception.toStdString();
    EXPECT_EQ(call.heapKept, 0);

    // The same values as a C host lays them out.
    KvTestBlock *block = kvtest_block_new(KV_PARAM_SLOTS, 1);
    auto text = [block](int slot, const char *utf8) {
        kvtest_set_string(block, slot, utf8, int32_t(std::strlen(utf8)), -1);
    };
    kvtest_set_date(block, 0, 45356 + 14.5 / 24); // 2024-03-05 14:30
    kvtest_set_int64(block, 1, 7891234567895);
    text(2, "Pérola\nÔnix");
    kvtest_set_single(block, 3, 12.5f);
    kvtest_set_word(block, 4, 4);
    kvtest_set_boolean(block, 5, -1);
    text(6, "Ã©");
    kvtest_set_shortint(block, 7, -5);
    kvtest_set_smallint(block, 8, -300);
    kvtest_set_uint64(block, 9, UINT64_MAX);
    kvtest_set_empty(block, 10);
    kvtest_set_byte(block, 11, 1);
    Slots fromC{};
    EXPECT_TRUE(whileDialogOpen([block] { ShowKvBarcode(kvtest_block_elements(block)); },
                                [&](TMainBarcode &d) { fromC = slotsOf(d); }));
    kvtest_block_free(block);

    EXPECT_EQ(fromPascal, fromC);
    EXPECT_EQ(fromPascal.additional, (QStringList{QStringLiteral("Pérola"), QStringLiteral("Ônix")}));
    EXPECT_EQ(fromPascal.supplier, QStringLiteral("Ã©"));
    EXPECT_EQ(fromPascal.reference, QStringLiteral("18446744073709551615"));
}

TEST_F(PascalHostTest, ValueTheBlockCannotCarryRaisesBeforeTheCall)
{
    const struct {
        PascalProduct product;
        const char *exception;
    } cases[] = {
        {ArrayInSlot2, "EKvParamBlock: ShowKvBarcode: slot 2 holds a value of type Array of Variant, which "
                       "the parameter block cannot carry"},
        {ObjectInSlot9, "EKvParamBlock: ShowKvBarcode: slot 9 holds a value of type Unknown, which the "
                        "parameter block cannot carry"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.product);
        const int32_t resultBefore = ShowKvBarcodeResult();
        const PascalCall call = callPascal(c.product);
        EXPECT_FALSE(call.shown);
        EXPECT_EQ(call.exception, QString::fromUtf8(c.exception));
        // The library never saw the call.
        EXPECT_EQ(call.result, resultBefore);
        EXPECT_EQ(call.heapKept, 0);
        EXPECT_TRUE(call.maskRestored);
        EXPECT_TRUE(sink->messages.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("system32/Za_Zavevoz.ini"))));
    }
}

} // namespace
