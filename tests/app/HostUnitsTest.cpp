// The host program's option parser and block builder, linked in from app/.
#include "HostOptions.h"
#include "ParamBlockBuilder.h"

#include "platform/core/ParamBlock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using kv::HostOptionError;
using kv::parseHostOptions;

// Builds a QStringList from UTF-8 literals, so accented words such as "Calça" arrive intact.
QStringList args(std::initializer_list<const char *> words)
{
    QStringList list;
    for (const char *w : words)
        list.append(QString::fromUtf8(w));
    return list;
}

// Writes a file into the folder and returns its path.
QString writeFile(const QTemporaryDir &dir, const char *name, const char *text)
{
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(HostOptions, EveryOptionFillsItsSlotInBothForms)
{
    // Every option appears in both the "--opt value" and "--opt=value" forms. --adicionais given
    // twice adds a second line. "-2" is read as the value of --largura-cor, not as an option.
    const auto o = parseHostOptions(args({"--descricao",     "Calça Jeans", "--codigo=7896543210982",
                                          "--adicionais",    "Linha 1",     "--adicionais=Linha 2",
                                          "--valor",         "59,90",       "--largura-grade=3",
                                          "--grupo",         "Calças",      "--fornecedor=Jeans & Cia",
                                          "--descricao-cor", "Azul",        "--grade=42",
                                          "--refa",          "CJ-1",        "--cor=7",
                                          "--largura-cor",   "-2"}));
    // Any product option sets productGiven.
    EXPECT_TRUE(o.productGiven);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.product.descricao, QStringLiteral("Calça Jeans"));
    EXPECT_EQ(o.product.codigo, QStringLiteral("7896543210982"));
    EXPECT_EQ(o.product.adicionais, QStringList({QStringLiteral("Linha 1"), QStringLiteral("Linha 2")}));
    EXPECT_DOUBLE_EQ(o.product.valor, 59.9);
    EXPECT_EQ(o.product.larguraGrade, 3);
    EXPECT_EQ(o.product.grupo, QStringLiteral("Calças"));
    EXPECT_EQ(o.product.fornecedor, QStringLiteral("Jeans & Cia"));
    EXPECT_EQ(o.product.descricaoCor, QStringLiteral("Azul"));
    EXPECT_EQ(o.product.grade, QStringLiteral("42"));
    EXPECT_EQ(o.product.refa, QStringLiteral("CJ-1"));
    EXPECT_EQ(o.product.cor, QStringLiteral("7"));
    EXPECT_EQ(o.product.larguraCor, -2);
}

TEST(HostOptions, LaterValuesWinInCommandLineOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file =
        writeFile(dir, "p.ini",
                  "[Produto]\nDESCRICAO=Do arquivo\nvalor=\"10,5\"\nAdicionais2=B\nadicionais1=A\n"
                  "Adicionais10=C\ndescricao=Repetida\nADICIONAIS1=Repetida\n");

    // When the same option is given twice, the later value wins.
    auto o = parseHostOptions(args({"--descricao", "A", "--descricao=B"}));
    EXPECT_EQ(o.product.descricao, QStringLiteral("B"));

    // --demo loads the sample product over everything before it. Options after it still override,
    // and the remaining fields keep the sample's values.
    o = parseHostOptions(args({"--valor", "1", "--demo"}));
    EXPECT_DOUBLE_EQ(o.product.valor, kv::ProductValues::sample().valor);
    o = parseHostOptions(args({"--demo", "--valor", "1"}));
    EXPECT_DOUBLE_EQ(o.product.valor, 1.0);
    EXPECT_EQ(o.product.descricao, kv::ProductValues::sample().descricao);

    // The file sets what it has, case-insensitively (a repeated key counts once, as first given),
    // and its lines in numeric order.
    o = parseHostOptions(QStringList{QStringLiteral("--codigo"), QStringLiteral("123"),
                                     QStringLiteral("--descricao"), QStringLiteral("X"),
                                     QStringLiteral("--product"), file});
    // The file comes last, so its DESCRICAO replaces the earlier option. Its first spelling wins
    // over the later lower-case key. codigo, absent from the file, keeps 123. The quotes around
    // "10,5" are stripped.
    EXPECT_EQ(o.product.descricao, QStringLiteral("Do arquivo"));
    EXPECT_EQ(o.product.codigo, QStringLiteral("123"));
    EXPECT_DOUBLE_EQ(o.product.valor, 10.5);
    // Line keys are sorted by number: 1, 2, 10 give A, B, C. A text sort would place 10 before 2.
    // The repeated ADICIONAIS1 is ignored.
    EXPECT_EQ(o.product.adicionais,
              QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    // Lines given as options after the file replace its lines, then add up.
    o = parseHostOptions(QStringList{QStringLiteral("--product=") + file, QStringLiteral("--adicionais"),
                                     QStringLiteral("Z1"), QStringLiteral("--adicionais"),
                                     QStringLiteral("Z2")});
    // The first --adicionais after the file drops the file's lines, and each later one appends.
    EXPECT_EQ(o.product.adicionais, QStringList({QStringLiteral("Z1"), QStringLiteral("Z2")}));
    o = parseHostOptions(args({"--demo", "--adicionais", "Só esta"}));
    // The demo's lines are replaced in the same way.
    EXPECT_EQ(o.product.adicionais, QStringList({QStringLiteral("Só esta")}));
}

TEST(HostOptions, AFirstWordSelectsACommandThatGetsTheRest)
{
    // A first word that is not an option selects a command. The rest, including the non-number
    // "abc", is passed along unparsed, and no product is set.
    auto o = parseHostOptions(args({"barcode", "--valor", "abc", "x"}));
    EXPECT_EQ(o.command, QStringLiteral("barcode"));
    EXPECT_EQ(o.commandArguments, args({"--valor", "abc", "x"}));
    EXPECT_FALSE(o.productGiven);

    // An empty command line gives no command and no product.
    o = parseHostOptions({});
    EXPECT_TRUE(o.command.isEmpty());
    EXPECT_FALSE(o.productGiven);
    // -h is the short form of --help.
    EXPECT_TRUE(parseHostOptions(args({"-h"})).help);
}

TEST(HostOptions, NumbersAcceptDecimalPointOrCommaAndNothingElse)
{
    const struct {
        const char *text;
        double value;
    } good[] = {{"59.90", 59.9}, {"59,90", 59.9}, {" 7 ", 7}, {"-0,5", -0.5}, {",25", 0.25}, {"3.", 3}};
    for (const auto &c : good)
        EXPECT_DOUBLE_EQ(kv::parseDecimalValue(QString::fromUtf8(c.text)), c.value) << c.text;
    // Refused: thousands separators in either style, exponents, currency, inner spaces, inf and
    // nan, a doubled sign, a lone point and empty text.
    for (const char *bad : {"", "abc", "1.234,5", "1,234.5", "1e3", "R$5", "5 00", "inf", "nan", "--1", "."})
        EXPECT_THROW(kv::parseDecimalValue(QString::fromUtf8(bad)), HostOptionError) << bad;
    // 400 nines is about 10^400, beyond the double range of about 1.8e308, so it is refused.
    EXPECT_THROW(kv::parseDecimalValue(QString(400, QLatin1Char('9'))), HostOptionError);

    // A plus sign is accepted.
    EXPECT_EQ(kv::parseWholeValue(QStringLiteral("+12")), 12);
    // INT32_MIN is the lowest value accepted. 2147483648, one above INT32_MAX, is refused below.
    EXPECT_EQ(kv::parseWholeValue(QStringLiteral("-2147483648")), INT32_MIN);
    for (const char *bad : {"", "1.5", "1,0", "2147483648", "0x10", "$10", "3 4"})
        EXPECT_THROW(kv::parseWholeValue(QString::fromUtf8(bad)), HostOptionError) << bad;
}

TEST(ParamBlockBuilder, LaysOutTheProductAsTheLibraryReadsIt)
{
    kv::ProductValues product = kv::ProductValues::sample();
    // The non-ASCII text makes the byte length differ from the character count. "Calça €" has 7
    // characters but 10 UTF-8 bytes, since ç takes 2 and € takes 3.
    product.descricao = QStringLiteral("Calça €");
    const kv::ParamBlockBuilder builder = kv::ParamBlockBuilder::forProduct(product);
    const KvVariant *elements = builder.elements();
    // The block fills every slot, and the builder itself holds the one reference.
    ASSERT_EQ(builder.count(), KV_PARAM_SLOTS);
    EXPECT_EQ(kv::paramBlockCount(elements), KV_PARAM_SLOTS);
    EXPECT_EQ(builder.referenceCount(), 1);

    // Decodes the slots again as the library reads them.
    const auto slot = kv::readParamBlock(elements, KV_PARAM_SLOTS);
    // Indexed by slot. Slots 3 and 4 are numeric, so their entries stay empty and the loop skips
    // them.
    const QString texts[] = {product.descricao,
                             product.codigo,
                             // each line followed by CR LF, as the host's memo gives them
                             product.adicionais.join(QLatin1String("\r\n")) + QLatin1String("\r\n"),
                             {},
                             {},
                             product.grupo,
                             product.fornecedor,
                             product.descricaoCor,
                             product.grade,
                             product.refa,
                             product.cor};
    // The string slots.
    for (int i : {0, 1, 2, 5, 6, 7, 8, 9, 10}) {
        EXPECT_EQ(elements[i].vtype, KV_VT_STRING) << i;
        EXPECT_EQ(slot[i].type(), kv::VarType::String) << i;
        EXPECT_EQ(slot[i].asStringRaw(), texts[i]) << i;
        // A constant string: reference count -1, byte length in front, NUL after the bytes.
        const auto *chars = static_cast<const char *>(elements[i].value.pointer_value);
        // The 8 bytes before the characters hold two int32 values: the reference count, then the
        // byte length. For slot 0 that is -1 and 10.
        int32_t header[2];
        std::memcpy(header, chars - 8, 8);
        const QByteArray utf8 = texts[i].toUtf8();
        EXPECT_EQ(header[0], -1) << i;
        EXPECT_EQ(header[1], utf8.size()) << i;
        // Comparing length + 1 bytes also checks the NUL after the text.
        EXPECT_EQ(QByteArray(chars, header[1] + 1), utf8 + '\0') << i;
    }
    // The sample's two lines each end in CR LF, the last one included.
    EXPECT_EQ(slot[2].asStringRaw(), QStringLiteral("100% algodão\r\nLavar à mão\r\n"));
    // Slot 3 holds valor as a double.
    EXPECT_EQ(elements[3].vtype, KV_VT_DOUBLE);
    EXPECT_DOUBLE_EQ(elements[3].value.double_value, 59.9);
    // Slots 4 and 11 hold the sample's two widths as integers: 3 and 2.
    EXPECT_EQ(elements[4].vtype, KV_VT_INTEGER);
    EXPECT_EQ(elements[4].value.integer_value, 3);
    EXPECT_EQ(elements[11].vtype, KV_VT_INTEGER);
    EXPECT_EQ(elements[11].value.integer_value, 2);

    {
        // While a ParamBlockReference is alive it adds one to the count. Leaving the scope drops
        // it back to 1.
        kv::ParamBlockReference reference(elements);
        EXPECT_EQ(builder.referenceCount(), 2);
    }
    EXPECT_EQ(builder.referenceCount(), 1);
}

} // namespace
