/*
 * Tests the label dialog TMainBarcode both as a form and through the exported call ShowKvBarcode.
 * The form cases cover placement, captions, tab order, defaults without a settings file, the lock
 * and size boxes, BarcodeText and the help text. The export cases fill the dialog from a 12-slot
 * product block. They run code on the open dialog, close it with "Sair", and check that both the
 * TConfs and the TMainBarcode sections were saved to the settings file under the case's own
 * Windows directory. Other cases check the block's reference count around the call and the
 * refusals: unconvertible slots, a short block, an unwritable settings file and the version gate.
 */
#include "host/Conf.h"
#include "host/Main.h"
#include "host/LabelRun.h"
#include "platform/core/Exceptions.h"
#include "support/CompanyChain.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"
#include "support/param_block_builder.h"

#include "OpenDialog.h"

#include <QFile>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

using namespace kv;

namespace {

// Every test gets its own Windows directory, so the settings file starts absent.
class LabelDialogTest : public ::testing::Test {
protected:
    // No dialog is built here. Each case builds its own, after any settings file it writes,
    // because construction reads the settings.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EnsureApplication();
    }

    QString settingsPath() const { return dir.path() + QStringLiteral("/system32/Za_Zavevoz.ini"); }
    // An absent file reads back as "<missing>", as StartsFromZerosWithoutASettingsFile expects.
    QByteArray settings() const { return readBytes(settingsPath()); }

    // Calls the export; `whileOpen` runs on the open dialog, which is then closed with "Sair".
    // Returns whether the dialog was shown at all.
    bool callExport(const KvVariant *params, const std::function<void(TMainBarcode &)> &whileOpen = {})
    {
        // The lambda captures only the block pointer. The block itself stays owned by the caller.
        return whileDialogOpen([params] { ShowKvBarcode(params); }, whileOpen);
    }

    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
};

// A product block as a C host builds it.
struct Product {
    KvTestBlock *block;
    // Slot 0 is the description, 1 the code, 2 the additional lines split by CR LF, 3 the price
    // and 4 the integer that becomes FGradeWidth. Slots 5 to 9 are the group, supplier, colour
    // description, size and reference. Slot 10 is the colour code and 11 the integer that becomes
    // FCodCorWidth, as ExportFillsTheDialogAndSavesBothSectionsOnClose reads them.
    explicit Product(int32_t refcount = 1) : block(kvtest_block_new(12, refcount))
    {
        text(0, "CAMISA POLO");
        text(1, "789123456789");
        text(2, "A\r\nB");
        kvtest_set_double(block, 3, 59.9);
        kvtest_set_integer(block, 4, 3);
        text(5, "VESTUARIO");
        text(6, "MALHARIA SUL");
        text(7, "AZUL");
        text(8, "M");
        text(9, "CP100");
        text(10, "");
        kvtest_set_integer(block, 11, 2);
    }
    // The block outlives the export call, so the cases can read its reference count afterwards.
    ~Product() { kvtest_block_free(block); }
    void text(int slot, const char *value)
    {
        // The length is passed explicitly from strlen, not left to a terminator.
        kvtest_set_string(block, slot, value, int32_t(strlen(value)), -1);
    }
    const KvVariant *elements() const { return kvtest_block_elements(block); }
};

struct Placement {
    const char *name;
    int left, top, width;
    // Null for controls with no caption beside them, such as check boxes, buttons, the group box
    // and the image.
    const char *label; // the text label to its left, if any
};

TEST_F(LabelDialogTest, ControlsStandWhereTheFormPutsThem)
{
    TMainBarcode d;
    const Placement placements[] = {
        {"EDescricao", 216, 0, 345, "Descrição"},
        {"eBarCode", 216, 24, 73, "Codigo de barras"},
        {"eRefA", 216, 48, 73, "RefA"},
        {"eDescricaoCor", 216, 72, 73, "Descrição cor"},
        {"eCodCor", 216, 96, 73, "Cor"},
        {"eGrade", 216, 120, 73, "Tamanho da Peça"},
        {"EValor", 216, 144, 73, "Valor"},
        {"EColunas", 216, 168, 73, "Colunas"},
        {"ELinhas", 216, 192, 73, "Linhas"},
        {"EAltura", 216, 216, 73, "Altura"},
        {"ELargura", 216, 240, 73, "Largura"},
        {"EBarHeight", 216, 264, 73, "Altura Código"},
        {"EBarWidth", 216, 288, 73, "Largura Codigo"},
        {"EEntreLinhas", 216, 312, 73, "Entre Linhas"},
        {"EEntreColunas", 216, 336, 73, "Entre Colunas"},
        {"EMargemSuperior", 216, 360, 73, "Margem Superior"},
        {"EMargemInferior", 216, 384, 73, "Margem Inferior"},
        {"EQtdCopias", 216, 408, 73, "Qtd Copias"},
        {"EModulo", 216, 432, 73, "Distancia Entre Barras"},
        {"EFontSize", 216, 456, 73, "Tamanho da Fonte"},
        {"CPadrao", 216, 480, 73, "Padrão"},
        {"EFornecedor", 216, 504, 233, "Fornecedor"},
        {"EGrupoMerc", 328, 480, 233, "Grupo"},
        {"CbFont", 328, 456, 217, "Fonte"},
        {"ChTravMed", 8, 328, 97, nullptr},
        {"ChImpDescricao", 8, 344, 105, nullptr},
        {"ChImpCodigo", 8, 360, 97, nullptr},
        {"ChImpDadosAdicionais", 8, 376, 145, nullptr},
        {"ChImpValor", 8, 392, 89, nullptr},
        {"ChIncluirTamanho", 8, 408, 137, nullptr},
        {"GroupBox1", 296, 336, 265, nullptr},
        {"Im", 296, 24, 20, nullptr},
        {"BMakeBarCode", 8, 40, 73, nullptr},
        {"BImp", 8, 104, 73, nullptr},
        {"BConfig", 8, 168, 73, nullptr},
        {"SpeedButton2", 8, 232, 73, nullptr},
        {"SpeedButton1", 8, 296, 73, nullptr},
    };
    for (const Placement &p : placements) {
        SCOPED_TRACE(p.name);
        // Names are looked up upper-cased.
        auto *w = qobject_cast<QWidget *>(d.FindComponent(QString::fromLatin1(p.name).toUpper()));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->x(), p.left);
        EXPECT_EQ(w->y(), p.top);
        EXPECT_EQ(w->width(), p.width);
        if (!p.label)
            continue;
        const QLabel *label = nullptr;
        // The loop does not stop at the first match, so the last label in Components() with that
        // text is the one checked.
        for (QObject *c : d.Components())
            if (auto *l = qobject_cast<TLabel *>(c); l && l->text() == QString::fromUtf8(p.label))
                label = l;
        ASSERT_NE(label, nullptr);
        // The caption's right edge must sit 2 to 8 pixels left of its control, and its top within
        // 6 pixels of the control's top.
        EXPECT_LE(label->geometry().right(), p.left - 2);
        EXPECT_GE(label->geometry().right(), p.left - 8);
        EXPECT_NEAR(label->y(), p.top, 6);
    }
    for (auto *button : {d.BMakeBarCode, d.BImp, d.BConfig})
        EXPECT_EQ(button->height(), 65);
    EXPECT_EQ(d.SpeedButton1->height(), 25);
    EXPECT_EQ(d.GroupBox1->height(), 105);
    EXPECT_EQ(d.EAdicionais->parentWidget(), d.GroupBox1);
    // The version label sizes itself to its caption: the library's file version.
    EXPECT_EQ(d.KvVersionLabel1->pos(), QPoint(8, 528));
    EXPECT_EQ(d.KvVersionLabel1->text(), QStringLiteral("Versão Arquivo: 1.1.1.3"));
}

TEST_F(LabelDialogTest, CaptionsFitTheirControlsInTheFormsFont)
{
    TMainBarcode d;
    // The face is installed: a substitute would have other widths.
    EXPECT_TRUE(QFontInfo(d.font()).family().startsWith(d.font().family()))
        << QFontInfo(d.font()).family().toStdString();
    for (QAbstractButton *box : std::initializer_list<QAbstractButton *>{
             d.ChTravMed, d.ChImpDescricao, d.ChImpCodigo, d.ChImpDadosAdicionais, d.ChImpValor,
             d.ChIncluirTamanho, d.BMakeBarCode, d.BImp, d.BConfig, d.SpeedButton2, d.SpeedButton1}) {
        SCOPED_TRACE(box->text().toStdString());
        EXPECT_EQ(box->font(), d.font());
        // A size hint no wider than the control means its caption is not clipped.
        EXPECT_LE(box->sizeHint().width(), box->width());
    }
    // The entries' captions stay on the form.
    for (QObject *c : d.Components())
        if (auto *label = qobject_cast<TLabel *>(c))
            EXPECT_GE(label->x(), 0) << label->text().toStdString();
}

TEST_F(LabelDialogTest, TabOrderFollowsTheForm)
{
    TMainBarcode d;
    const QList<QWidget *> expected = {
        d.EDescricao,       d.eBarCode,        d.eRefA,
        d.eDescricaoCor,    d.eCodCor,         d.eGrade,
        d.EValor,           d.EColunas,        d.ELinhas,
        d.EAltura,          d.ELargura,        d.EBarHeight,
        d.EBarWidth,        d.EEntreLinhas,    d.EEntreColunas,
        d.EMargemSuperior,  d.EMargemInferior, d.EQtdCopias,
        d.EModulo,          d.EFontSize,       d.CPadrao,
        d.EFornecedor,      d.EGrupoMerc,      d.ChTravMed,
        d.ChImpDescricao,   d.ChImpCodigo,     d.ChImpDadosAdicionais,
        d.EAdicionais,      d.CbFont,          d.ChImpValor,
        d.ChIncluirTamanho,
    };
    // Only listed widgets are collected, each once, so buttons and other stops in the chain are
    // skipped. Only the relative order is compared.
    QList<QWidget *> chain;
    QWidget *w = d.EDescricao;
    do {
        if (expected.contains(w) && !chain.contains(w))
            chain.append(w);
        // The walk goes around the focus chain until it comes back to EDescricao.
        w = w->nextInFocusChain();
    } while (w != d.EDescricao);
    EXPECT_EQ(chain, expected);
}

TEST_F(LabelDialogTest, StartsFromZerosWithoutASettingsFile)
{
    TMainBarcode d;
    for (auto *spin : d.findChildren<TRxSpinEdit *>())
        EXPECT_EQ(spin->value(), 0) << spin->objectName().toStdString();
    for (auto *box : d.findChildren<TCheckBox *>())
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_EQ(d.CPadrao->Text(), QString());
    EXPECT_EQ(d.CPadrao->Items(), (QStringList{"EAN 13", "EAN 8", "CODE 128"}));
    // The description starts with this fixed text, not an empty one.
    EXPECT_EQ(d.EDescricao->text(), QStringLiteral("0123456789F01234567890F012345FIMTESTEPGREGR"));
    EXPECT_EQ(d.EAdicionais->Lines(), QStringList{"TAMANHO"});
    EXPECT_EQ(d.Im->size(), QSize(20, 20));
    EXPECT_FALSE(d.eGrade->isEnabled());
    // At start the disabled size edit takes the window colour of the palette.
    EXPECT_EQ(d.eGrade->Color(), d.palette().color(QPalette::Window));
    EXPECT_EQ(settings(), QByteArray("<missing>"));
}

TEST_F(LabelDialogTest, LockGreysTheMeasuresAndDisablesTheSymbology)
{
    TMainBarcode d;
    const QList<QWidget *> greyed = {d.EColunas,        d.ELinhas,       d.EBarHeight, d.EBarWidth,
                                     d.EEntreLinhas,    d.EEntreColunas, d.EFontSize,  d.EMargemInferior,
                                     d.EMargemSuperior, d.EModulo,       d.EAltura,    d.ELargura,
                                     d.EGrupoMerc,      d.EFornecedor};
    // Read before locking, to show that locking leaves the combo's base colour unchanged.
    const QColor comboBase = d.CPadrao->palette().color(QPalette::Active, QPalette::Base);

    d.ChTravMed->setChecked(true);
    for (QWidget *w : greyed) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(controlColor(w), menuColour()) << w->objectName().toStdString();
    }
    EXPECT_FALSE(d.CPadrao->isEnabled());
    EXPECT_EQ(d.CPadrao->palette().color(QPalette::Active, QPalette::Base), comboBase);
    // The copy count, code, description and price stay editable under the lock.
    for (QWidget *w : QList<QWidget *>{d.EQtdCopias, d.eBarCode, d.EDescricao, d.EValor}) {
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(controlColor(w), windowColour()) << w->objectName().toStdString();
    }

    d.ChTravMed->setChecked(false);
    for (QWidget *w : greyed) {
        EXPECT_TRUE(w->isEnabled());
        EXPECT_EQ(controlColor(w), windowColour());
    }
    EXPECT_TRUE(d.CPadrao->isEnabled());
}

TEST_F(LabelDialogTest, SizeEditFollowsItsBoxAndKeepsItsText)
{
    TMainBarcode d;
    // Text written before the box is checked must survive unchecking.
    d.eGrade->setText(QStringLiteral("G"));
    d.ChIncluirTamanho->setChecked(true);
    EXPECT_TRUE(d.eGrade->isEnabled());
    EXPECT_EQ(d.eGrade->Color(), windowColour());
    d.ChIncluirTamanho->setChecked(false);
    EXPECT_FALSE(d.eGrade->isEnabled());
    EXPECT_EQ(d.eGrade->Color(), menuColour());
    EXPECT_EQ(d.eGrade->text(), QStringLiteral("G"));
}

TEST_F(LabelDialogTest, FontSizeHandlerIsPublishedButNotBound)
{
    TMainBarcode d;
    const int before = d.EAdicionais->font().pointSize();
    // Changing the spin edit alone leaves the additional lines' font alone. Only calling the
    // handler directly applies the new size.
    d.EFontSize->setValue(before + 7);
    EXPECT_EQ(d.EAdicionais->font().pointSize(), before);
    d.EFontSizeChange();
    EXPECT_EQ(d.EAdicionais->font().pointSize(), before + 7);
}

struct CodeCase {
    const char *grade, *standard, *code, *colour;
    int gradeWidth, colourWidth;
    const char *expected; // null: the letters error
};

TEST_F(LabelDialogTest, BarcodeText)
{
    // A size pads or cuts its text to FGradeWidth, aligned right, and the colour code to
    // FCodCorWidth the same way. Code 128 appends both to the code: "123", "  M" and " 7" give
    // "123  M 7". EAN codes get zero-padding and a check digit instead: EAN 8 pads "12345" to
    // "0012345" and adds 7. "XXL" cut to width 2 gives "XX".
    const CodeCase cases[] = {
        {"", "EAN 13", "123", "", 0, 0, "123"}, // no size: the code as it is
        {"", "CODE 128", "ABC", "7", 3, 2, "ABC"},
        {"M", "EAN 13", "789123456789", "", 3, 2, "7891234567895"},
        {"M", "EAN 8", "12345", "", 3, 2, "00123457"},
        {"M", "EAN 13", "", "", 0, 0, "0000000000000"},
        {"M", "CODE 128", "123", "7", 3, 2, "123  M 7"},
        {"M", "CODE 128", "ABC", "7", 0, 0, "ABC"},
        {"XXL", "CODE 128", "ABC", "", 2, 0, "ABCXX"},
        {"M", "CODE 128", "ABC", "", 1, 2, "ABCM  "}, // an empty colour still pads
        {"M", "UPC", "123", "", 3, 2, ""},            // not one of the three items
        {"M", "EAN 13", "12A", "", 0, 0, nullptr},
    };
    TMainBarcode d;
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(std::string(c.grade) + "/" + c.standard + "/" + c.code);
        d.eGrade->setText(QString::fromLatin1(c.grade));
        d.CPadrao->setText(QString::fromLatin1(c.standard));
        d.eBarCode->setText(QString::fromLatin1(c.code));
        d.eCodCor->setText(QString::fromLatin1(c.colour));
        d.FGradeWidth = c.gradeWidth;
        d.FCodCorWidth = c.colourWidth;
        // Cleared per case, so each case proves its own messages.
        sink->messages.clear();
        if (c.expected) {
            EXPECT_EQ(d.BarcodeText(), QString::fromLatin1(c.expected));
            EXPECT_TRUE(sink->messages.isEmpty());
        } else {
            // The letters case throws EAbort and leaves exactly one Error message.
            EXPECT_THROW(d.BarcodeText(), EAbort);
            ASSERT_EQ(sink->messages.size(), 1);
            EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
            EXPECT_EQ(sink->messages[0].text,
                      QStringLiteral(" A referencia alpha numerica não pode conter letras"));
        }
    }
}

TEST_F(LabelDialogTest, HelpListsTheTemplateTokens)
{
    TMainBarcode d;
    d.SpeedButton1->click();
    ASSERT_EQ(sink->messages.size(), 1);
    const QString text = sink->messages[0].text;
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Information);
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        " Tokens a serem utilizados para impressão das modelos de etiqueta para \r BARCODESD ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" \r INTVALORMERC            =Valor da mercadoria inteiro")));
    // Twenty CR separators hold the lines of the token list together.
    EXPECT_EQ(text.count(QLatin1Char('\r')), 20);
    EXPECT_TRUE(text.contains(QStringLiteral(" \r DESCRICAOCOR           =Descrição Cor \r ")));
}

TEST_F(LabelDialogTest, ExportFillsTheDialogAndSavesBothSectionsOnClose)
{
    Product product;
    bool checked = false;
    // The callback runs while the dialog is shown, checks what the export filled in, then edits
    // fields whose saved form is compared below.
    EXPECT_TRUE(callExport(product.elements(), [&](TMainBarcode &d) {
        EXPECT_EQ(d.EDescricao->text(), QStringLiteral("CAMISA POLO"));
        EXPECT_EQ(d.eBarCode->text(), QStringLiteral("789123456789"));
        EXPECT_EQ(d.EAdicionais->Lines(), (QStringList{"A", "B"}));
        EXPECT_DOUBLE_EQ(d.EValor->Value(), 59.9);
        EXPECT_EQ(d.FGradeWidth, 3);
        EXPECT_EQ(d.EGrupoMerc->text(), QStringLiteral("VESTUARIO"));
        EXPECT_EQ(d.EFornecedor->text(), QStringLiteral("MALHARIA SUL"));
        EXPECT_EQ(d.eDescricaoCor->text(), QStringLiteral("AZUL")); // no colour code: kept
        EXPECT_EQ(d.eGrade->text(), QStringLiteral("M"));           // written while disabled
        EXPECT_FALSE(d.eGrade->isEnabled());
        EXPECT_EQ(d.eRefA->text(), QStringLiteral("CP100"));
        EXPECT_EQ(d.FCodCorWidth, 2);
        ASSERT_TRUE(Confs);
        // The configuration dialog exists but stays hidden, and MainBarcode points at the dialog
        // being shown.
        EXPECT_FALSE(Confs->isVisible());
        EXPECT_EQ(MainBarcode.data(), &d);
        // The trailing blank does not survive: the file stores "X".
        d.EDescricao->setText(QStringLiteral("X "));
        d.EColunas->setValue(3);
        d.EAltura->setValue(2.5);
        d.CPadrao->setText(QStringLiteral("EAN 8"));
        d.ChImpValor->setChecked(true);
        d.CbFont->setFontName(QStringLiteral("DejaVu Sans"));
        checked = true;
    }));
    EXPECT_TRUE(checked);
    // Closing clears both global dialog pointers.
    EXPECT_TRUE(MainBarcode.isNull());
    EXPECT_TRUE(Confs.isNull());
    // Only these two sections are written, configuration first. The price, the additional lines,
    // the colour fields, the reference, the group and the supplier are not among the saved keys. A
    // fractional height keeps its fraction.
    const QByteArray expected = "[TConfs]\n"
                                "FormVersion=0\n"
                                "CbPorta_Text=COM1\n"
                                "CbTipoImpressora_Text=Impressora Padrão Windows\n"
                                "SetPrinter_Text=\n"
                                "EModDoc_FileName=\n"
                                "\n"
                                "[TMainBarcode]\n"
                                "FormVersion=0\n"
                                "EDescricao_Text=X\n"
                                "EBarHeight_Value=0\n"
                                "EColunas_Value=3\n"
                                "ELinhas_Value=0\n"
                                "eBarCode_Text=789123456789\n"
                                "EBarWidth_Value=0\n"
                                "EFontSize_Value=0\n"
                                "EEntreColunas_Value=0\n"
                                "EEntreLinhas_Value=0\n"
                                "EMargemInferior_Value=0\n"
                                "EMargemSuperior_Value=0\n"
                                "ChTravMed_Checked=False\n"
                                "CPadrao_Text=EAN 8\n"
                                "EQtdCopias_Value=0\n"
                                "EModulo_Value=0\n"
                                "CbFont_FontName=DejaVu Sans\n"
                                "ChImpCodigo_Checked=False\n"
                                "ChImpDadosAdicionais_Checked=False\n"
                                "ChImpDescricao_Checked=False\n"
                                "ELargura_Value=0\n"
                                "EAltura_Value=2.5\n"
                                "ChImpValor_Checked=True\n"
                                "eGrade_Text=M\n"
                                "ChIncluirTamanho_Checked=False\n";
    EXPECT_EQ(settings(), expected);
}

TEST_F(LabelDialogTest, EscapeDoesNotCloseTheDialog)
{
    Product product;
    EXPECT_TRUE(callExport(product.elements(), [](TMainBarcode &d) {
        d.EColunas->setValue(7);
        // Escape is sent both to the form and to an edit inside it. The dialog must stay visible,
        // and the value set just before must still be saved on close.
        QTest::keyClick(&d, Qt::Key_Escape);
        QTest::keyClick(d.EDescricao, Qt::Key_Escape);
        EXPECT_TRUE(d.isVisible());
    }));
    EXPECT_TRUE(settings().contains("EColunas_Value=7\n"));
}

TEST_F(LabelDialogTest, SecondCallStartsFromWhatTheFirstSaved)
{
    Product product;
    callExport(product.elements(), [](TMainBarcode &d) {
        d.EColunas->setValue(4);
        d.EBarHeight->setValue(23);
        d.ChTravMed->setChecked(true);
        d.ChIncluirTamanho->setChecked(true);
        d.CPadrao->setText(QStringLiteral("CODE 128"));
    });
    bool seen = false;
    callExport(product.elements(), [&](TMainBarcode &d) {
        seen = true;
        EXPECT_EQ(d.EColunas->value(), 4);
        EXPECT_EQ(d.EBarHeight->value(), 23);
        EXPECT_EQ(d.CPadrao->Text(), QStringLiteral("CODE 128"));
        EXPECT_TRUE(d.ChTravMed->isChecked());
        // The restored lock disables the measures, and the restored size box enables eGrade, as if
        // both had been clicked.
        EXPECT_FALSE(d.EColunas->isEnabled()); // the restored lock took effect
        EXPECT_TRUE(d.eGrade->isEnabled());
    });
    EXPECT_TRUE(seen);
}

TEST_F(LabelDialogTest, UnreadableSettingsAreSkippedOneByOne)
{
    // Each bad value is skipped on its own, and the keys after it are still read. "abc" leaves 0
    // while ELinhas reads 4, "maybe" leaves the box unchecked, lowercase "true" checks it, and "
    // X  " loads as "X".
    writeBytes(settingsPath(), "[TMainBarcode]\nFormVersion=0\nEColunas_Value=abc\nELinhas_Value=4\n"
                               "ChTravMed_Checked=maybe\nChImpValor_Checked=true\nEDescricao_Text=  X  \n");
    TMainBarcode d;
    EXPECT_EQ(d.EColunas->value(), 0);
    EXPECT_EQ(d.ELinhas->value(), 4);
    EXPECT_FALSE(d.ChTravMed->isChecked());
    EXPECT_TRUE(d.ChImpValor->isChecked());
    EXPECT_EQ(d.EDescricao->text(), QStringLiteral("X"));
}

TEST_F(LabelDialogTest, ExportReturnsWithoutTheDialogOnceTheVersionGateEndedTheApplication)
{
    // The gate's end cannot be undone in a process: the case runs in a child of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process and passes only when it exits with code 0. The empty
    // pattern accepts any output on stderr.
    EXPECT_EXIT(
        {
            // A newer version is stored for the application than the one running.
            writeBytes(dir.path() + QStringLiteral("/Empresa/Kv_Tovo.inf"), "[Inf]\nVersao=999999\n");
            TKvPathManager gate;
            gate.setApName(QStringLiteral("Kv_Tovo"));
            gate.Loaded();
            Product product;
            const bool shown = callExport(product.elements());
            // Leaves at once: the child must not run the leak check over this half-torn-down case.
            std::_Exit(ApplicationTerminated() && !shown && !QFile::exists(settingsPath()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LabelDialogTest, ConstantBlockIsNeverTouched)
{
    // A refcount of -1 marks a constant block, and it must stay -1 after the export.
    Product product(-1);
    EXPECT_TRUE(callExport(product.elements()));
    EXPECT_EQ(kvtest_block_refcount(product.block), -1);
}

TEST_F(LabelDialogTest, ReferenceIsGivenBack)
{
    Product product(1);
    int32_t during = 0;
    EXPECT_TRUE(callExport(product.elements(),
                           [&](TMainBarcode &) { during = kvtest_block_refcount(product.block); }));
    // The export holds one extra reference while the dialog is open and gives it back on close.
    EXPECT_EQ(during, 2);
    EXPECT_EQ(kvtest_block_refcount(product.block), 1);
}

TEST_F(LabelDialogTest, SlotThatDoesNotConvertIsReportedAndNothingIsShownOrSaved)
{
    // Slots 3, 4 and 11 take numbers, so text in them fails. NaN, negative infinity and a
    // single-precision infinity do not fit the currency price.
    const struct {
        int slot;
        std::function<void(Product &)> set;
        const char *type; // named in the message
    } cases[] = {
        {3, [](Product &p) { p.text(3, "abc"); }, "String"},
        {4, [](Product &p) { p.text(4, "abc"); }, "String"},
        {11, [](Product &p) { p.text(11, "abc"); }, "String"},
        // A price must fit the currency edit.
        {3, [](Product &p) { kvtest_set_double(p.block, 3, std::nan("")); }, "(Double) into type (Currency)"},
        {3, [](Product &p) { kvtest_set_double(p.block, 3, -HUGE_VAL); }, "(Double) into type (Currency)"},
        {3, [](Product &p) { kvtest_set_single(p.block, 3, HUGE_VALF); }, "(Single) into type (Currency)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        SCOPED_TRACE(c.type);
        // A new block per case, so each count check starts again from 1.
        Product product(1);
        c.set(product);
        sink->messages.clear();
        EXPECT_FALSE(callExport(product.elements()));
        ASSERT_EQ(sink->messages.size(), 1);
        EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
        EXPECT_TRUE(sink->messages[0].text.contains(QLatin1String(c.type)))
            << sink->messages[0].text.toStdString();
        // A refused block keeps its original count, and nothing is shown or saved.
        EXPECT_EQ(kvtest_block_refcount(product.block), 1);
        EXPECT_FALSE(QFile::exists(settingsPath()));
        EXPECT_TRUE(MainBarcode.isNull());
    }
}

TEST_F(LabelDialogTest, ShortBlockIsRefused)
{
    // One slot short of the twelve a product needs. It is freed by hand because no Product owns
    // it.
    KvTestBlock *block = kvtest_block_new(11, 1);
    EXPECT_FALSE(callExport(kvtest_block_elements(block)));
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(kvtest_block_refcount(block), 1);
    kvtest_block_free(block);
}

TEST_F(LabelDialogTest, SettingsFileThatCannotBeWrittenIsReportedAndTheDialogCloses)
{
    // The system folder is a plain file: nothing can be written below it.
    QFile blocker(dir.path() + QStringLiteral("/system32"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Product product;
    // The dialog is still shown and closed. Only the save fails.
    EXPECT_TRUE(callExport(product.elements()));
    EXPECT_TRUE(MainBarcode.isNull());
    bool reported = false;
    // Other messages may come first, so every message is searched for an Error naming the settings
    // file.
    for (const auto &m : sink->messages)
        reported =
            reported || (m.kind == MessageKind::Error && m.text.contains(QStringLiteral("Za_Zavevoz.ini")));
    EXPECT_TRUE(reported);
}

} // namespace
