// The report engine on a price list beside what a Qt developer writes today, in the same run:
// ours lays the template out (three text fields and an EAN-13 per record, a group header and a
// sum per group, a sum and "Página N de M") and writes the PDF; the peer builds the same rows as
// an HTML table in a QTextDocument (group rows, sums, the barcode drawn by our engine as an image
// per record) and prints it to a QPdfWriter. Both read the same SQLite table. Rounds alternate;
// the medians and their ratio are printed, then the layout time for growing record counts with a
// least-squares line through them.
//
//   report_bench [ROWS]     (default 1000; KV_REPORT_BENCH_ROUNDS rounds, default 5)
#include "barcode/Barcode.h"
#include "platform/core/NumberFormat.h"
#include "platform/db/SqlDataSet.h"
#include "platform/reports/Report.h"
#include "platform/reports/ReportLayout.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// A record's group is Groups[code % 4]: code 1 is "Calçados" and code 4 is "Acessórios". The four
// groups interleave by code.
const char *const Groups[] = {"Acessórios", "Calçados", "Camisaria", "Infantil"};

// Fills the table in a single transaction. It returns false if the open, the create or any insert
// fails. Code 100 gives "Artigo 000100" at price 100 % 97 + 0.5 = 3.5.
bool prepare(const QString &file, int rows)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("prepare"));
        db.setDatabaseName(file);
        if (!db.open())
            return false;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("create table mercadorias (codigo integer primary key, descricao varchar(40), "
                                   "grupo varchar(30), preco numeric(12,2))")))
            return false;
        db.transaction();
        q.prepare(QStringLiteral("insert into mercadorias values (?, ?, ?, ?)"));
        for (int code = 1; code <= rows; ++code) {
            q.addBindValue(code);
            q.addBindValue(QStringLiteral("Artigo %1").arg(code, 6, 10, QLatin1Char('0')));
            q.addBindValue(QString::fromUtf8(Groups[code % 4]));
            q.addBindValue((code % 97) + 0.5);
            if (!q.exec())
                return false;
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
    return true;
}

// Takes the upper middle of an even count, so of four values it returns the third smallest. Every
// caller passes at least one value, since rounds is at least 1.
double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double millisecondsOf(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    // Converts nanoseconds to milliseconds.
    return timer.nsecsElapsed() / 1e6;
}

// Chains the query, the data source, the pipeline and the report. Members are destroyed in reverse
// order, so the report goes before the objects it reads.
struct Ours {
    kv::TDbConnection connection;
    kv::TSqlQuery query;
    kv::TDataSource source;
    kv::TppDBPipeline pipeline;
    kv::TppReport report;

    Ours(const QString &database, const QString &templateFile, int rows)
    {
        connection.setProtocol(QStringLiteral("sqlite"));
        connection.setDatabase(database);
        report.Template().LoadFromFile(templateFile);
        query.setConnection(&connection);
        // Appends a limit to the template's own SQL, so one table of `largest` rows serves every
        // record count.
        query.setSQLText(report.Template().Body().SQL() + QStringLiteral(" limit %1").arg(rows));
        source.setDataSet(&query);
        pipeline.setDataSource(&source);
        report.setDataPipeline(&pipeline);
    }
    // Closes and reopens the query, so each layout starts again from the first record.
    kv::TppLaidOutReport layout()
    {
        query.Close();
        query.Open();
        return report.Layout();
    }
};

// The peer: an HTML table of the same rows in a QTextDocument, printed to a PDF writer.
void peerPdf(const QString &database, const QString &pdf)
{
    // The connection name "peer" is reused every round. main removes it after the timed rounds.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peer"));
    db.setDatabaseName(database);
    db.open();
    QTextDocument document;
    QString html = QStringLiteral("<h2>Lista de Preços</h2><table width=\"100%\" cellspacing=\"0\">");
    {
        QSqlQuery q(db);
        // Ordering by group keeps each group's rows together, which the change-of-group test below
        // depends on.
        q.exec(QStringLiteral("select codigo, descricao, grupo, preco from mercadorias order by grupo, codigo"));
        QString group;
        double groupSum = 0;
        double total = 0;
        // Writes a group's sum only once a group has started, so the first change of group adds
        // nothing.
        const auto closeGroup = [&] {
            if (!group.isEmpty())
                html += QStringLiteral("<tr><td colspan=\"3\" align=\"right\">Total do grupo</td><td align=\"right\"><b>%1</b></td></tr>")
                            .arg(kv::formatFloat(QStringLiteral("#,##0.00"), groupSum));
        };
        while (q.next()) {
            const int code = q.value(0).toInt();
            if (q.value(2).toString() != group) {
                closeGroup();
                group = q.value(2).toString();
                groupSum = 0;
                html += QStringLiteral("<tr><td colspan=\"4\"><b>%1</b></td></tr>").arg(group.toHtmlEscaped());
            }
            const double price = q.value(3).toDouble();
            groupSum += price;
            total += price;
            kv::TBarcode barcode;
            barcode.setTyp(kv::TBarcode::bcCodeEAN13);
            barcode.setChecksum(true);
            barcode.setModul(2);
            barcode.setHeight(60);
            barcode.setShowText(kv::TBarcode::bcoNone);
            // A 12-digit text ("789" plus the zero-padded code, so code 42 gives 789000000042),
            // with the checksum enabled. Each barcode image is 60 pixels high and is shown at 150
            // by 40.
            barcode.setText(QStringLiteral("789%1").arg(code, 9, 10, QLatin1Char('0')));
            QImage image(barcode.Width(), 60, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            barcode.PaintTo(painter);
            painter.end();
            // The resource name is unique per code, so each row's img tag finds its own image.
            const QUrl name(QStringLiteral("ean%1.png").arg(code));
            document.addResource(QTextDocument::ImageResource, name, image);
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td><img src=\"%3\" width=\"150\" height=\"40\"></td>"
                                   "<td align=\"right\">%4</td></tr>")
                        .arg(code)
                        .arg(q.value(1).toString().toHtmlEscaped(), name.toString(),
                             kv::formatFloat(QStringLiteral("#,##0.00"), price));
        }
        closeGroup();
        html += QStringLiteral("<tr><td colspan=\"3\" align=\"right\"><b>Total geral</b></td><td align=\"right\"><b>%1</b></td></tr>")
                    .arg(kv::formatFloat(QStringLiteral("#,##0.00"), total));
    }
    html += QStringLiteral("</table>");
    document.setHtml(html);
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setTitle(QStringLiteral("Lista de Preços"));
    document.print(&writer);
    db.close();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A non-numeric argument reads as 0 and is rejected by the check below.
    const int rows = args.size() > 1 ? args[1].toInt() : 1000;
    const int rounds = qEnvironmentVariableIsSet("KV_REPORT_BENCH_ROUNDS")
                           ? std::max(1, qEnvironmentVariableIntValue("KV_REPORT_BENCH_ROUNDS"))
                           : 5;
    const QString templateFile = QStringLiteral(KV_SAMPLE_REPORT);
    QTemporaryDir scratch;
    const QString database = QDir(scratch.path()).filePath(QStringLiteral("lista.db"));
    // At least 4000 rows are loaded. The default of 1000 gives the scaling series 500, 1000, 2000
    // and 4000.
    const int largest = std::max(rows, 4000);
    if (rows < 1 || !scratch.isValid() || !prepare(database, largest)) {
        std::fprintf(stderr, "cannot prepare the benchmark database\n");
        return 1;
    }
    const QString oursPdf = QDir(scratch.path()).filePath(QStringLiteral("ours.pdf"));
    const QString peerPdfFile = QDir(scratch.path()).filePath(QStringLiteral("peer.pdf"));
    std::vector<double> ours, peer;
    try {
        // One report object is reused across rounds, while the peer reopens its connection and
        // rebuilds everything each round. Both timings include writing the PDF.
        Ours report(database, templateFile, rows);
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(millisecondsOf([&] { kv::WritePdfFile(report.layout(), oursPdf); }));
            peer.push_back(millisecondsOf([&] { peerPdf(database, peerPdfFile); }));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("peer"));
        const double o = medianOf(ours);
        const double p = medianOf(peer);
        std::printf("%d records, layout + PDF: ours %.1f ms, QTextDocument HTML table to QPdfWriter %.1f ms, "
                    "ratio ours/peer %.2f\n",
                    rows, o, p, o / p);

        // Layout alone against the number of records: a line fits it when it grows linearly.
        std::vector<double> xs, ys;
        for (int n : {largest / 8, largest / 4, largest / 2, largest}) {
            Ours sized(database, templateFile, n);
            std::vector<double> times;
            int pages = 0;
            for (int round = 0; round < rounds; ++round)
                times.push_back(millisecondsOf([&] { pages = sized.layout().PageCount(); }));
            xs.push_back(n);
            ys.push_back(medianOf(times));
            std::printf("layout of %6d records: %8.1f ms, %d pages\n", n, ys.back(), pages);
        }
        const double count = static_cast<double>(xs.size());
        double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
            sx += xs[i];
            sy += ys[i];
            sxx += xs[i] * xs[i];
            sxy += xs[i] * ys[i];
            syy += ys[i] * ys[i];
        }
        // Least-squares slope and intercept through the (records, ms) points. r is Pearson's
        // correlation, so an r² near 1 means layout time grows linearly.
        const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
        const double intercept = (sy - slope * sx) / count;
        const double r = (count * sxy - sx * sy) / std::sqrt((count * sxx - sx * sx) * (count * syy - sy * sy));
        std::printf("linear fit: layout ms = %.4f * records + %.2f, r^2 = %.4f\n", slope, intercept, r * r);
        // Exit status 1 when the median layout plus PDF is slower than the peer's.
        return o <= p ? 0 : 1;
    } catch (const kv::Exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
