/*
 * Tests for the printer configuration dialog TConfs, driven through a label dialog TMainBarcode
 * that lives in a Windows directory of its own. The fixture builds the label dialog in SetUp and a
 * TConfs only when a test asks for one. Its settings section is written beforehand when a test
 * needs stored values. The tests check the layout, centring on every show, which controls each
 * printer type enables, and how the port box opens the label dialog's port. They also check that
 * the stored section is read at creation and written at close and destruction, and what the Editar
 * button hands to the shell, with messages and beeps caught by the recording sink.
 */
#include "host/Conf.h"

#include "host/LabelRun.h"
#include "host/Main.h"
#include "platform/devices/ComPort.h"
#include "platform/devices/Report.h"
#include "shared/KvRoutines.h"
#include "support/CompanyChain.h"
#include "support/PtyPair.h"
#include "support/RecordingSink.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kv;

namespace {

// A label dialog in its own Windows directory, and the configuration dialog it would create.
class ConfsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        EnsureApplication();
        // The label dialog is built only after EnsureApplication, since Qt widgets need the
        // application object to exist first.
        d = std::make_unique<TMainBarcode>();
    }
    void TearDown() override
    {
        // The configuration dialog is freed first, because its destruction writes its section and
        // its port box acts on the label dialog's port.
        confs.reset();
        d.reset();
        // Puts back the current printer, which a test may change, so the choice does not carry
        // over to the next test.
        setCurrentPrinter(-1);
    }

    // The file TConfs reads its section from at creation and writes it to at close.
    QString settingsPath() const { return dir.path() + QStringLiteral("/system32/Za_Zavevoz.ini"); }
    // Replaces the whole file with a single [TConfs] section, so it must run before makeConfs for
    // creation to see it.
    void writeSettings(const QByteArray &section) { writeBytes(settingsPath(), "[TConfs]\n" + section); }
    TConfs &makeConfs()
    {
        // The new dialog is built before the old one is freed, so it reads the file before the old
        // one's destruction writes its own section.
        confs = std::make_unique<TConfs>();
        return *confs;
    }
    // The operator picks the item `index` of a combo box with the keyboard.
    static void pick(QComboBox *combo, int index)
    {
        // Only the Down key's move comes from the keyboard. For example, pick(CbPorta, 1) first
        // sets COM1, and then Down moves to COM2. The assert catches a box that did not move.
        combo->setCurrentIndex(index - 1);
        QTest::keyClick(combo, Qt::Key_Down);
        ASSERT_EQ(combo->currentIndex(), index);
    }

    ScopedWindowsDir dir;
    ScopedRecordingSink sink;
    std::unique_ptr<TMainBarcode> d;
    std::unique_ptr<TConfs> confs;
};

TEST_F(ConfsTest, FormStandsAsLaidOut)
{
    TConfs &c = makeConfs();
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Configurações"));
    EXPECT_EQ(c.size(), QSize(494, 127));
    EXPECT_FALSE(c.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    struct Row {
        TLabel *label;
        const char *caption;
        QWidget *control;
        int top;
    };
    const Row rows[] = {{c.Label1, "Tipo Impressora", c.CbTipoImpressora, 8},
                        {c.Label2, "Impressora Padrão", c.SetPrinter, 32},
                        {c.Label3, "Porta Comunicação", c.CbPorta, 56},
                        {c.Label4, "Modelo de Documento", c.EModDoc, 80}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.label->text(), QString::fromUtf8(r.caption));
        EXPECT_TRUE(r.label->font().bold());
        EXPECT_TRUE(r.label->alignment() & Qt::AlignRight);
        EXPECT_EQ(r.label->y(), r.top);
        // Each label must end before column 136, where every control begins.
        EXPECT_LT(r.label->geometry().right(), 136);
        EXPECT_EQ(r.control->geometry().topLeft(), QPoint(136, r.top));
        EXPECT_EQ(r.control->width(), 273);
    }
    EXPECT_EQ(c.SpeedButton1->geometry(), QRect(416, 80, 65, 22));
    EXPECT_EQ(c.SpeedButton1->text(), QStringLiteral("Editar"));
    EXPECT_EQ(c.SpeedButton1->focusPolicy(), Qt::NoFocus);
    for (QWidget *combo : {static_cast<QWidget *>(c.CbTipoImpressora), static_cast<QWidget *>(c.SetPrinter),
                           static_cast<QWidget *>(c.CbPorta)})
        EXPECT_EQ(combo->cursor().shape(), Qt::PointingHandCursor) << combo->objectName().toStdString();

    EXPECT_EQ(c.CbTipoImpressora->Items(),
              (QStringList{"Impressora Padrão Windows", "Impressora Rabbit 214", "Zebra", "Modelo de TAG"}));
    EXPECT_EQ(c.CbTipoImpressora->Text(), QStringLiteral("Impressora Padrão Windows"));
    EXPECT_EQ(c.CbPorta->Items(), (QStringList{"COM1", "COM2", "LPT1"}));
    EXPECT_EQ(c.CbPorta->Text(), QStringLiteral("COM1"));

    const QList<QWidget *> expected = {c.CbTipoImpressora, c.SetPrinter, c.CbPorta, c.EModDoc};
    QList<QWidget *> chain;
    // Walks the whole focus ring from the first combo back to it again, keeping the four controls
    // in the order first met, so other widgets in the ring do not matter.
    QWidget *w = c.CbTipoImpressora;
    do {
        if (expected.contains(w) && !chain.contains(w))
            chain.append(w);
        w = w->nextInFocusChain();
    } while (w != c.CbTipoImpressora);
    EXPECT_EQ(chain, expected);
}

TEST_F(ConfsTest, EveryShowIsCentredOnTheScreen)
{
    d->move(0, 0);
    d->show(); // creates the configuration dialog, hidden
    ASSERT_FALSE(Confs.isNull());
    // "Configurar" twice; the operator drags the dialog to a corner the first time.
    QList<QRect> shownAt;
    for (int round = 0; round < 2; ++round) {
        // The test relies on the click returning only after the dialog closes. The zero timer runs
        // while the dialog is shown: it records where it appeared, drags it to the corner and
        // closes it.
        QTimer::singleShot(0, [&shownAt] {
            shownAt.append(Confs->frameGeometry());
            Confs->move(0, 0);
            Confs->close();
        });
        d->BConfig->click();
    }
    const QPoint centre = Confs->screen()->availableGeometry().center();
    ASSERT_EQ(shownAt.size(), 2);
    // The second show must be centred again despite the drag. The two-pixel slack allows for
    // rounding of the centre.
    for (const QRect &at : shownAt)
        EXPECT_LE((at.center() - centre).manhattanLength(), 2) << at.center().x() << ", " << at.center().y();
    d->close();
    // The dialog created by the label dialog's show is freed here so it does not outlive the test.
    delete Confs.data();
}

TEST_F(ConfsTest, TypeEnablesItsControlsAndLeavesThePortAlone)
{
    struct TypeCase {
        const char *type;
        bool printer, port, templateFile;
    };
    // A typed text that matches no item behaves like a non-Windows type: only the port box is
    // enabled.
    const TypeCase cases[] = {
        {"Modelo de TAG", false, true, true},   {"Impressora Rabbit 214", false, true, false},
        {"Zebra", false, true, false},          {"Impressora Padrão Windows", true, false, false},
        {"digitado à mão", false, true, false},
    };
    TConfs &c = makeConfs();
    const QString portBefore = d->Com->PortName();
    for (const TypeCase &t : cases) {
        SCOPED_TRACE(t.type);
        c.CbTipoImpressora->setText(QString::fromUtf8(t.type));
        EXPECT_EQ(c.SetPrinter->isEnabled(), t.printer);
        EXPECT_EQ(c.CbPorta->isEnabled(), t.port);
        EXPECT_EQ(c.EModDoc->isEnabled(), t.templateFile);
    }
    EXPECT_EQ(d->Com->PortName(), portBefore);
    EXPECT_FALSE(d->Com->Connected());
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(ConfsTest, PortFollowsTheOperatorsChoiceWhileItIsEnabled)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid()) << "socat could not make a pseudo-terminal pair";
    QString missing = dir.filePath(QStringLiteral("no-such-tty"));
    // COM2 resolves to the pseudo-terminal, and every other name resolves to a path that does not
    // exist, so COM1 fails to open.
    d->Com->setDeviceResolver([&](const QString &name) { return name == u"COM2" ? line.device() : missing; });
    TConfs &c = makeConfs();
    c.CbTipoImpressora->setText(QStringLiteral("Impressora Rabbit 214"));
    // Choosing the type enables the port box but opens nothing.
    EXPECT_FALSE(d->Com->Connected()); // the type alone opens nothing

    pick(c.CbPorta, 1);
    EXPECT_EQ(d->Com->PortName(), QStringLiteral("COM2"));
    EXPECT_TRUE(d->Com->Connected());

    // Any other text takes the port name away; the tag job copies to it itself.
    pick(c.CbPorta, 2);
    EXPECT_TRUE(d->Com->PortName().isEmpty());
    EXPECT_FALSE(d->Com->Connected());

    // A port that cannot be opened: the port's error through the guard, the name stays.
    pick(c.CbPorta, 0);
    EXPECT_EQ(d->Com->PortName(), QStringLiteral("COM1"));
    EXPECT_FALSE(d->Com->Connected());
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);

    // While the port box is disabled its text is not applied.
    c.CbTipoImpressora->setText(WindowsPrinterType);
    c.CbPorta->setText(QStringLiteral("COM2"));
    // The change handler is called directly, so it runs even though the disabled box got its text
    // from code.
    c.CbPortaChange();
    EXPECT_EQ(d->Com->PortName(), QStringLiteral("COM1"));
    EXPECT_FALSE(d->Com->Connected());
}

TEST_F(ConfsTest, CreationAppliesTheStoredTypeAndPort)
{
    PtyPair line;
    ASSERT_TRUE(line.isValid()) << "socat could not make a pseudo-terminal pair";
    // Every port name resolves to the pseudo-terminal, so any port that is applied opens.
    d->Com->setDeviceResolver([&](const QString &) { return line.device(); });
    struct StoredCase {
        const char *type;
        bool opened;
    };
    const StoredCase cases[] = {{"Impressora Rabbit 214", true}, {"Impressora Padrão Windows", false}};
    for (const StoredCase &s : cases) {
        SCOPED_TRACE(s.type);
        // Each case starts from a closed port named COM1. COM1 afterwards therefore shows that the
        // stored COM2 was not applied.
        d->Com->Close();
        d->Com->setPortName(QStringLiteral("COM1"));
        writeSettings(QByteArray("CbPorta_Text=COM2\nCbTipoImpressora_Text=") + s.type +
                      "\nEModDoc_FileName=/modelos/etiqueta.txt\n");
        TConfs &c = makeConfs();
        EXPECT_EQ(c.CbTipoImpressora->Text(), QString::fromUtf8(s.type));
        EXPECT_EQ(c.CbPorta->Text(), QStringLiteral("COM2"));
        EXPECT_EQ(c.EModDoc->text(), QStringLiteral("/modelos/etiqueta.txt"));
        EXPECT_EQ(c.CbPorta->isEnabled(), s.opened);
        EXPECT_EQ(d->Com->Connected(), s.opened);
        EXPECT_EQ(d->Com->PortName(), QLatin1String(s.opened ? "COM2" : "COM1"));
    }
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(ConfsTest, StoredPrinterMatchingNoPrinterKeepsItsTextAndSelectsNothing)
{
    setCurrentPrinter(QStringLiteral("Anterior"));
    writeSettings("SetPrinter_Text=Impressora Que Não Existe\n");
    TConfs &c = makeConfs();
    EXPECT_TRUE(c.SetPrinter->isEnabled());
    EXPECT_EQ(c.SetPrinter->Text(), QStringLiteral("Impressora Que Não Existe"));
    EXPECT_EQ(c.SetPrinter->currentIndex(), -1);
    // A stored name that matches no printer leaves the current printer as it was.
    EXPECT_EQ(CurrentPrinterName(), QStringLiteral("Anterior"));
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(ConfsTest, SectionIsWrittenAtEachCloseAndAtDestructionAfterAShow)
{
    // The file may hold other sections before this one, so the helper keeps everything from the
    // [TConfs] header on.
    auto section = [this] {
        const QByteArray all = readBytes(settingsPath());
        return all.mid(all.indexOf("[TConfs]"));
    };
    TConfs &c = makeConfs();
    c.close(); // as the label dialog does right after creating it
    // The first close writes every field, with the defaults and an empty printer and template.
    EXPECT_EQ(section(), QByteArray("[TConfs]\n"
                                    "FormVersion=0\n"
                                    "CbPorta_Text=COM1\n"
                                    "CbTipoImpressora_Text=Impressora Padrão Windows\n"
                                    "SetPrinter_Text=\n"
                                    "EModDoc_FileName=\n"));

    c.show();
    c.CbTipoImpressora->setText(QStringLiteral("Zebra"));
    c.EModDoc->setText(QStringLiteral("/modelos/a.txt"));
    c.close();
    EXPECT_TRUE(section().contains("CbTipoImpressora_Text=Zebra\n"));
    EXPECT_TRUE(section().contains("EModDoc_FileName=/modelos/a.txt\n"));

    // Shown again, it restores what it saved; freed without a close, it still saves.
    c.EModDoc->setText(QStringLiteral("/modelos/perdido.txt"));
    c.show();
    EXPECT_EQ(c.EModDoc->text(), QStringLiteral("/modelos/a.txt"));
    c.EModDoc->setText(QStringLiteral("/modelos/b.txt"));
    // Freed without a close, so only destruction can have written the new template path.
    confs.reset();
    EXPECT_TRUE(section().contains("EModDoc_FileName=/modelos/b.txt\n"));
    EXPECT_TRUE(sink->messages.isEmpty());
}

TEST_F(ConfsTest, EditarOpensTheTemplateOrSaysItIsMissing)
{
    QList<QPair<QString, int>> opened;
    // Swaps the shell-open call for a recorder; the previous handler is put back at the end of the
    // test.
    const ShellHandler previous = setShellHandler([&](const QString &file, int verb) {
        opened.append({file, verb});
    });
    TConfs &c = makeConfs();

    const QString missing = dir.filePath(QStringLiteral("nao/existe.txt"));
    c.EModDoc->setText(missing);
    c.SpeedButton1->click();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(sink->messages.size(), 1);
    EXPECT_EQ(sink->messages[0].kind, MessageKind::Error);
    EXPECT_EQ(sink->messages[0].text, QStringLiteral(" Não foi possível encontrar o arquivo ") + missing +
                                          QStringLiteral(" ou o programa para executar a ação espeficada"));
    // A missing file gives one error beep alongside the message, and the shell is not called.
    EXPECT_EQ(sink->beeps, QList<BeepKind>{BeepKind::ErrorSound});

    const QString existing = dir.filePath(QStringLiteral("modelo.txt"));
    writeBytes(existing, "<CODIGO>");
    c.EModDoc->setText(existing);
    c.SpeedButton1->click();
    EXPECT_EQ(opened, (QList<QPair<QString, int>>{{existing, ShellOpen}}));
    // The count stays at one, because the second click, on an existing file, adds no message.
    EXPECT_EQ(sink->messages.size(), 1);
    setShellHandler(previous);
}

} // namespace
