/*
 * Runs the report subcommand: it parses the arguments, loads the template, checks that its SQL is
 * a single reading statement, opens the aliased database with read-only settings, runs the query
 * and passes its rows through a data source and pipeline to the report, which writes a PDF file,
 * PNG pages or a print job. Argument errors end with status 2 before anything is opened, errors
 * thrown while running end with status 1, and success with status 0. A GUI application is created
 * only when the process has none yet.
 */
#include "ReportCommand.h"

#include "HostOptions.h"

#include "platform/core/Exceptions.h"
#include "platform/core/GuiPlatform.h"
#include "platform/core/TextCodec.h"
#include "platform/db/Bde.h"
#include "platform/db/SqlDataSet.h"
#include "platform/reports/Report.h"
#include "shared/KvDir.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdio>
#include <optional>

namespace kv {

namespace {

// One parsed command line of the subcommand; output stays None until --pdf, --png or --print sets
// it.
struct ReportRequest {
    QString templateFile;
    QString alias;
    enum Output { None, Pdf, Png, Print } output = None;
    QString target; // the PDF file, the PNG folder or the print queue (empty: the current printer)
};

// Control characters in messages are escaped, so each error stays one line on standard error.
void printError(const QString &message)
{
    std::fprintf(stderr, "za-zavevoz report: %s\n", escapeControlCharacters(message).toLocal8Bit().constData());
}

// Arguments may come in any order, but the first word without dashes is the template and a second
// such word is refused.
ReportRequest parseRequest(const QStringList &arguments)
{
    ReportRequest r;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const auto value = [&]() -> QString {
            // A following word that starts with "--" is not taken as a value, so "--pdf --database
            // x" fails with "--pdf needs a value".
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--")))
                throw HostOptionError(QStringLiteral("%1 needs a value").arg(argument));
            return arguments[++i];
        };
        // Each output option calls this before taking its value, so a second output option fails
        // even when it repeats the first.
        const auto output = [&](ReportRequest::Output kind) {
            if (r.output != ReportRequest::None)
                throw HostOptionError(QStringLiteral("give one of --pdf, --png and --print"));
            r.output = kind;
        };
        if (argument == QLatin1String("--database")) {
            r.alias = value();
        } else if (argument == QLatin1String("--pdf")) {
            output(ReportRequest::Pdf);
            r.target = value();
        } else if (argument == QLatin1String("--png")) {
            output(ReportRequest::Png);
            r.target = value();
        } else if (argument == QLatin1String("--print")) {
            // The queue is taken only once the template is known: "t.rtm --print Q" prints on
            // queue Q, while "--print t.rtm" leaves t.rtm as the template and prints on the
            // current printer.
            output(ReportRequest::Print);
            // The queue is optional; before the template, the next word is the template.
            if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")) && !r.templateFile.isEmpty())
                r.target = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--")) || !r.templateFile.isEmpty()) {
            throw HostOptionError(QStringLiteral("unknown option '%1'").arg(argument));
        } else {
            r.templateFile = argument;
        }
    }
    // Both template and alias are required; the output check comes after, so a line missing all
    // three reports the template and alias first.
    if (r.templateFile.isEmpty() || r.alias.isEmpty())
        throw HostOptionError(QStringLiteral("a template and --database are required"));
    if (r.output == ReportRequest::None)
        throw HostOptionError(QStringLiteral("give one of --pdf, --png and --print"));
    return r;
}

// A template's query runs unattended on a shop's database: it may only read, one statement.
void checkReadOnlyQuery(const QString &sql, const QString &templateFile)
{
    static const QRegularExpression readOnly(QStringLiteral("^\\s*(select|with)\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    // One trailing semicolon is allowed and dropped, so "select * from x;" counts as a single
    // statement.
    QString statement = sql.trimmed();
    if (statement.endsWith(u';'))
        statement.chop(1);
    if (statement.isEmpty())
        throw Exception(QStringLiteral("The report template \"%1\" has no query (SQL) to read its records").arg(templateFile));
    // Outside quoted texts, no second statement.
    bool quoted = false;
    // Each quote toggles the state, so a doubled quote inside a text toggles twice and leaves it
    // unchanged, and "select ';'" passes while "select 1; delete from x" fails.
    for (const QChar c : statement) {
        if (c == u'\'')
            quoted = !quoted;
        else if (c == u';' && !quoted)
            throw Exception(QStringLiteral("The query of the report template \"%1\" holds more than one statement")
                                .arg(templateFile));
    }
    // The \b requires a whole word, so "selection ..." fails while "select ..." and "WITH q AS
    // (...) select ..." pass.
    if (!readOnly.match(statement).hasMatch())
        throw Exception(QStringLiteral("The query of the report template \"%1\" is no select").arg(templateFile));
}

void runReport(const ReportRequest &r)
{
    // The query is checked before any connection is made, so a refused template never touches the
    // database.
    TppReport report;
    report.Template().LoadFromFile(r.templateFile);
    const QString sql = report.Template().Body().SQL();
    checkReadOnlyQuery(sql, r.templateFile);
    TDatabase database;
    database.setAliasDir(TKvDir().SystemDir());
    database.setAliasName(r.alias);
    // The text check above only gives a clear message: the connection itself refuses writes,
    // whatever a statement hides (a writing WITH, a second statement past a quoted name).
    TDbConnection *connection = database.Connection();
    // Disconnected first so that the changed properties take effect when Connect runs below.
    connection->Disconnect();
    QStringList properties = connection->Properties();
    if (connection->Engine() == TDbConnection::engSQLite) {
        properties.append(QStringLiteral("QSQLITE_OPEN_READONLY"));
    } else {
        // One "options" entry only: libpq takes the last, and the alias may set its own.
        QString options = QStringLiteral("-c default_transaction_read_only=on");
        // Searches from the end for an "options=" entry of the alias; its value, with one pair of
        // surrounding quotes removed, is put before the read-only setting so both apply. For
        // example options='-c search_path=x' becomes options='-c search_path=x -c
        // default_transaction_read_only=on'.
        for (qsizetype i = properties.size() - 1; i >= 0; --i)
            if (properties[i].trimmed().startsWith(QLatin1String("options="), Qt::CaseInsensitive)) {
                // mid(8) drops the eight characters of "options=".
                QString own = properties.takeAt(i).trimmed().mid(8).trimmed();
                if (own.size() >= 2 && own.startsWith(u'\'') && own.endsWith(u'\''))
                    own = own.mid(1, own.size() - 2);
                options = own + u' ' + options;
                break;
            }
        properties.append(QStringLiteral("options='%1'").arg(options));
    }
    connection->setProperties(properties);
    connection->Connect();
    // The query, source and pipeline are locals that the report points to; they stay alive through
    // the output switch below.
    TSqlQuery query;
    query.setObjectName(QStringLiteral("Consulta"));
    query.setConnection(connection);
    query.setSQLText(sql);
    query.Open();
    TDataSource source;
    source.setDataSet(&query);
    TppDBPipeline pipeline;
    pipeline.setDataSource(&source);
    pipeline.setUserName(QStringLiteral("Consulta"));
    report.setDataPipeline(&pipeline);
    // Each output reports on standard error what it wrote, except printing, which writes nothing
    // there.
    switch (r.output) {
    case ReportRequest::Pdf:
        report.WritePdf(r.target);
        std::fprintf(stderr, "za-zavevoz report: wrote %s\n", r.target.toLocal8Bit().constData());
        break;
    case ReportRequest::Png: {
        const QStringList pages = report.WritePngPages(r.target);
        std::fprintf(stderr, "za-zavevoz report: wrote %lld pages in %s\n", static_cast<long long>(pages.size()),
                     r.target.toLocal8Bit().constData());
        break;
    }
    case ReportRequest::Print:
        report.PrintTo(r.target);
        break;
    case ReportRequest::None:
        break;
    }
}

} // namespace

// Argument errors return 2 before any application exists; only then is the GUI set up and the
// report run.
int runReportCommand(const QStringList &arguments)
{
    ReportRequest r;
    try {
        r = parseRequest(arguments);
    } catch (const HostOptionError &e) {
        printError(e.message());
        return 2;
    }
    // Fonts and printers need the GUI application; unattended, the offscreen platform serves.
    std::optional<QApplication> application;
    int argc = 1;
    char programName[] = "za-zavevoz";
    char *argv[] = {programName, nullptr};
    if (!QCoreApplication::instance()) {
        // Without a usable GUI platform, the offscreen one is chosen before the application is
        // built, so fonts and printers still work without a display.
        if (!GuiPlatformUnavailable().isEmpty())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application.emplace(argc, argv);
    }
    try {
        runReport(r);
    } catch (const Exception &e) {
        printError(e.message());
        return 1;
    }
    return 0;
}

QString reportUsage()
{
    return QStringLiteral(
        "  za-zavevoz report TEMPLATE.rtm --database ALIAS (--pdf FILE | --png DIR | --print [QUEUE])\n"
        "      Runs a report template unattended over the records its query (the template's SQL, a\n"
        "      single select) reads from the database the alias names in Aliases.ini of the system\n"
        "      folder, and writes it as one PDF file, as PNG pages (DIR/page-001.png, ...) or to the\n"
        "      printer QUEUE (the current printer when none is given; KV_PRINT_TO_PDF applies).\n"
        "      Exit status 0 when it was written or printed, 1 when the report failed.\n");
}

} // namespace kv
