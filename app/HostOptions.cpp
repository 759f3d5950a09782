/*
 * Turns the host program's command line, and optionally an INI product file, into a HostOptions
 * record, and builds the --help text. One table of field options, in slot order, drives three
 * things: recognising product options by name, matching keys of the product file, and listing the
 * options in the usage text. Every product value goes through setField, which uses the strict
 * number parsers and puts the option or file key that supplied the value in front of any error.
 * Arguments are applied left to right, so later values override earlier ones, and the checks on
 * combinations of batch options run only after the whole line is read.
 */
#include "HostOptions.h"

#include "platform/core/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace kv {

namespace {

// One enumerator per product slot; setField switches on it to choose the member of ProductValues
// and the parser to use.
enum class Field {
    Descricao,
    Codigo,
    Adicionais,
    Valor,
    LarguraGrade,
    Grupo,
    Fornecedor,
    DescricaoCor,
    Grade,
    Refa,
    Cor,
    LarguraCor
};

// One product option: its name doubles as the product-file key, so a new entry is accepted both on
// the command line and in [Produto] without further code.
struct FieldOption {
    const char *name; // option without dashes, and the key of the product file
    Field field;
    // The placeholder printed after the option in --help, such as TEXT, CODE or N.
    const char *valueName;
    // The description printed in --help after the padded option and placeholder.
    const char *help;
};

// Slot order.
constexpr FieldOption kFieldOptions[] = {
    {"descricao", Field::Descricao, "TEXT", "product description (slot 0)"},
    {"codigo", Field::Codigo, "CODE", "product code: barcode number or reference code (slot 1)"},
    {"adicionais", Field::Adicionais, "LINE", "one line of additional data; repeat for more lines (slot 2)"},
    {"valor", Field::Valor, "PRICE", "price, with decimal point or comma: 59.90 or 59,90 (slot 3)"},
    {"largura-grade", Field::LarguraGrade, "N", "width of the size part of a Code 128 code (slot 4)"},
    {"grupo", Field::Grupo, "TEXT", "merchandise group (slot 5)"},
    {"fornecedor", Field::Fornecedor, "TEXT", "supplier (slot 6)"},
    {"descricao-cor", Field::DescricaoCor, "TEXT", "colour description (slot 7)"},
    {"grade", Field::Grade, "TEXT", "size (slot 8)"},
    {"refa", Field::Refa, "TEXT", "product reference (slot 9)"},
    {"cor", Field::Cor, "CODE", "colour code (slot 10)"},
    {"largura-cor", Field::LarguraCor, "N",
     "width of the colour part of a Code 128 code, 0 for none (slot 11)"},
};

// Linear search with an exact, case-sensitive match on the name without dashes; the product file
// folds its keys to lower case before they reach the table, and the lower-case names match them.
const FieldOption *findFieldOption(const QString &name)
{
    for (const FieldOption &option : kFieldOptions)
        if (name == QLatin1String(option.name))
            return &option;
    // Null for every name outside the table, including product, save-preview, save-job and
    // demo-rows, which the caller accepts by name.
    return nullptr;
}

// Values go into one-line messages, whose printing escapes their control characters.
QString quoted(const QString &value)
{
    // Inner quotes are left as they are; an empty value shows as ''.
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// Sets one scalar field; `where` names the option or file key in messages.
void setField(ProductValues &product, Field field, const QString &value, const QString &where)
{
    // The parsers name only the value in their messages; this wrapper adds the source, so a bad
    // price given as --valor abc is reported as "--valor: 'abc' is not a number (write 59.90 or
    // 59,90)".
    try {
        switch (field) {
        case Field::Descricao:
            product.descricao = value;
            break;
        case Field::Codigo:
            product.codigo = value;
            break;
        case Field::Adicionais:
            // Appends instead of replacing; callers clear the list when a new group of lines
            // begins, which is how repeated --adicionais options add up.
            product.adicionais.append(value);
            break;
        case Field::Valor:
            product.valor = parseDecimalValue(value);
            break;
        case Field::LarguraGrade:
            product.larguraGrade = parseWholeValue(value);
            break;
        case Field::Grupo:
            product.grupo = value;
            break;
        case Field::Fornecedor:
            product.fornecedor = value;
            break;
        case Field::DescricaoCor:
            product.descricaoCor = value;
            break;
        case Field::Grade:
            product.grade = value;
            break;
        case Field::Refa:
            product.refa = value;
            break;
        case Field::Cor:
            product.cor = value;
            break;
        case Field::LarguraCor:
            product.larguraCor = parseWholeValue(value);
            break;
        }
    } catch (const HostOptionError &e) {
        // Only HostOptionError is rewrapped; text fields cannot fail, so in practice this prefixes
        // errors from the valor and width parsers.
        throw HostOptionError(where + QLatin1String(": ") + e.message());
    }
}

} // namespace

// Checks the shape with a pattern before converting, then swaps a comma for a point and converts
// in the C locale, so the result does not depend on the system's locale. For example "59,90"
// becomes "59.90" and gives 59.9.
double parseDecimalValue(const QString &text)
{
    // Optional sign, then digits with at most one separator and optional decimals, or a separator
    // followed by digits: "59.", ",5" and "-3" pass, while "1.234,56", "" and "5e3" fail.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    // Only surrounding blanks are removed; messages still quote the text as the user gave it.
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        throw HostOptionError(quoted(text) + QLatin1String(" is not a number (write 59.90 or 59,90)"));
    bool ok = false;
    const double value =
        QLocale::c().toDouble(QString(trimmed).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    // A digit string that passes the pattern but is too large for a double is reported as out of
    // range, whether the conversion flags it or returns an infinite value.
    if (!ok || !std::isfinite(value))
        throw HostOptionError(quoted(text) + QLatin1String(" is out of range"));
    return value;
}

// Whole numbers with an optional sign and surrounding blanks: " 12 " gives 12, while "1.0" and
// "0x10" fail the pattern.
int32_t parseWholeValue(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?\\d+$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch())
        throw HostOptionError(quoted(text) + QLatin1String(" is not a whole number"));
    bool ok = false;
    // The pattern allows any number of digits; toInt rejects whatever does not fit in an int, so
    // "2147483648" passes the pattern but fails here as out of range.
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        throw HostOptionError(quoted(text) + QLatin1String(" is out of range"));
    return value;
}

void readProductFile(const QString &fileName, ProductValues &product)
{
    // Both the section name and the keys are matched as the INI reader and the case folding below
    // allow; an absent section is an error, not an empty product.
    const QString section = QStringLiteral("Produto");
    // The INI reader takes a missing file for an empty one; a named product file must exist.
    QFile probe(fileName);
    // A folder or an unreadable file is rejected here with the option's name, before the INI
    // reader can treat it as empty.
    if (!QFileInfo(fileName).isFile() || !probe.open(QIODevice::ReadOnly))
        throw HostOptionError(QStringLiteral("--product: cannot read %1").arg(quoted(fileName)));
    probe.close();
    const IniFile ini(fileName);
    if (!ini.sectionExists(section))
        throw HostOptionError(
            QStringLiteral("--product: %1 has no section [%2]").arg(quoted(fileName), section));

    // One pass over the section: a file may hold thousands of lines.
    static const QRegularExpression lineKey(QStringLiteral("^adicionais(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Keys are folded to lower case so "Descricao" and "DESCRICAO" both match the table's
    // "descricao"; a key repeated in the section keeps the value inserted last.
    QHash<QString, QString> values; // case-folded key -> value
    // Adicionais1, Adicionais2, ... in their numeric order, gaps allowed.
    std::map<qulonglong, QString> lines;
    // A key matching Adicionais followed by digits goes to the ordered map; every other key goes
    // to the hash, where a bare "Adicionais" lies unused because the loop below skips that field.
    for (auto &[key, value] : ini.readSectionValues(section)) {
        const auto match = lineKey.match(key);
        if (match.hasMatch())
            lines.emplace(match.captured(1).toULongLong(), std::move(value));
        else
            values.insert(key.toCaseFolded(), std::move(value));
    }
    // Walking the table instead of the file applies fields in slot order and ignores unknown keys
    // without complaint.
    for (const FieldOption &option : kFieldOptions) {
        const QString key = QLatin1String(option.name);
        const auto value = values.constFind(key);
        // Lines are handled apart from the other fields because they come from numbered keys, not
        // from one key.
        if (option.field == Field::Adicionais || value == values.cend())
            continue;
        // The message source names file, section and key, for example "p.ini [Produto] valor: 'x'
        // is not a number ...".
        setField(product, option.field, *value, QStringLiteral("%1 [%2] %3").arg(fileName, section, key));
    }
    // Lines from the file replace all earlier lines as a group; a file without numbered keys
    // leaves lines from earlier options or --demo untouched.
    if (!lines.empty()) {
        product.adicionais.clear();
        for (const auto &line : lines)
            product.adicionais.append(line.second);
    }
}

// Arguments are read in one pass: flags set a member, valued options take their value from "=" or
// from the next argument, and product options change options.product in place, so order decides
// which value wins.
HostOptions parseHostOptions(const QStringList &arguments)
{
    HostOptions options;
    qsizetype i = 0;
    // A first word without a dash selects a subcommand, such as report; none of the remaining
    // arguments is parsed here, so "report --help" reaches the subcommand. An empty list yields
    // the defaults.
    if (!arguments.isEmpty() && !arguments.first().startsWith(QLatin1Char('-'))) {
        options.command = arguments.first();
        options.commandArguments = arguments.mid(1);
        return options;
    }
    // Lines given as options replace those of an earlier --product or --demo, then add up.
    bool linesFromOptions = false;
    while (i < arguments.size()) {
        const QString argument = arguments.at(i++);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
            continue;
        }
        // Only -h is accepted as a single-dash option; a bare "--", any other dash word and any
        // plain word end the parse with an error.
        if (!argument.startsWith(QLatin1String("--")) || argument.size() == 2) {
            if (argument.startsWith(QLatin1Char('-')))
                throw HostOptionError(QStringLiteral("unknown option %1 (see --help)").arg(quoted(argument)));
            throw HostOptionError(
                QStringLiteral("unexpected argument %1 (see --help)").arg(quoted(argument)));
        }
        // For "--valor=59,90" the equals sign is at index 7, so the name is mid(2, 5), "valor",
        // and the value is everything after the sign, "59,90".
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const bool hasInlineValue = equals >= 0;
        // --demo replaces the whole product with the sample, so product options given before it
        // are lost, and options after it change the sample.
        if (name == QLatin1String("demo")) {
            if (hasInlineValue)
                throw HostOptionError(QStringLiteral("--demo takes no value"));
            options.demo = true;
            options.productGiven = true;
            options.product = ProductValues::sample();
            // Reset so that a following --adicionais clears the sample's lines instead of adding
            // to them.
            linesFromOptions = false;
            continue;
        }
        // The flags below take no value; "--print=yes" and the like are refused rather than
        // ignored.
        if (name == QLatin1String("demo-forms")) {
            if (hasInlineValue)
                throw HostOptionError(QStringLiteral("--demo-forms takes no value"));
            options.demoForms = true;
            continue;
        }
        if (name == QLatin1String("print")) {
            if (hasInlineValue)
                throw HostOptionError(QStringLiteral("--print takes no value"));
            options.print = true;
            continue;
        }
        if (name == QLatin1String("dump-components")) {
            if (hasInlineValue)
                throw HostOptionError(QStringLiteral("--dump-components takes no value"));
            options.dumpComponents = true;
            continue;
        }
        if (name == QLatin1String("save-components")) {
            if (hasInlineValue)
                throw HostOptionError(QStringLiteral("--save-components takes no value"));
            options.saveComponents = true;
            continue;
        }
        // Past this point the option needs a value: a product field, --product, --save-preview,
        // --save-job or --demo-rows.
        const FieldOption *field = findFieldOption(name);
        if (!field && name != QLatin1String("product") && name != QLatin1String("save-preview") &&
            name != QLatin1String("save-job") && name != QLatin1String("demo-rows"))
            throw HostOptionError(QStringLiteral("unknown option %1 (see --help)").arg(quoted(argument)));
        QString value;
        if (hasInlineValue) {
            value = argument.mid(equals + 1);
        } else {
            // The next argument is taken as the value whatever it looks like, so "--refa --print"
            // sets the reference to "--print".
            if (i >= arguments.size())
                throw HostOptionError(QStringLiteral("--%1 needs a value").arg(name));
            value = arguments.at(i++);
        }
        if (name == QLatin1String("save-preview")) {
            if (value.isEmpty())
                throw HostOptionError(QStringLiteral("--save-preview needs a file name"));
            options.savePreview = value;
            continue;
        }
        if (name == QLatin1String("demo-rows")) {
            // Zero is accepted; only a negative count is refused.
            options.demoRows = parseWholeValue(value);
            if (options.demoRows < 0)
                throw HostOptionError(QStringLiteral("--demo-rows needs a number of rows"));
            continue;
        }
        if (name == QLatin1String("save-job")) {
            if (value.isEmpty())
                throw HostOptionError(QStringLiteral("--save-job needs a file name"));
            options.saveJob = value;
            continue;
        }
        // Only --product and the field options reach here; the other valued options have already
        // continued.
        options.productGiven = true;
        // The only name without a table entry left at this point is product.
        if (!field) {
            readProductFile(value, options.product);
            linesFromOptions = false;
            continue;
        }
        // The first --adicionais after the start, a --demo or a --product clears the inherited
        // lines; later ones append. For example "--demo --adicionais A --adicionais B" leaves
        // exactly the lines A and B.
        if (field->field == Field::Adicionais && !linesFromOptions) {
            options.product.adicionais.clear();
            linesFromOptions = true;
        }
        setField(options.product, field->field, value, QLatin1String("--") + name);
    }
    // Saving the job replaces sending it: printing as well would send the same labels twice.
    if (options.print && !options.saveJob.isEmpty())
        throw HostOptionError(QStringLiteral("--save-job and --print cannot be combined"));
    // The listing shows the dialog as it opens and leaves everything as it was.
    for (const auto &[asked, option] : {std::pair{options.dumpComponents, "--dump-components"},
                                        std::pair{options.saveComponents, "--save-components"}})
        if (asked && (options.print || !options.saveJob.isEmpty() || !options.savePreview.isEmpty()))
            throw HostOptionError(QStringLiteral("%1 cannot be combined with --print, --save-job or --save-preview")
                                      .arg(QLatin1String(option)));
    // Subcommand arguments are returned untouched; for the host's own options every value has been
    // parsed and checked.
    return options;
}

// The field options come from the table so that the usage cannot drift from what the parser
// accepts; the remaining options and the environment are fixed text.
QString hostUsage()
{
    // The first paragraph names the library the host loads.
    QString text =
        QStringLiteral("Usage: za-zavevoz [OPTION]...\n"
                       "Opens the barcode label dialog of libZa_Zavevoz.so for one product.\n"
                       "\n"
                       "Product (each option takes --option VALUE or --option=VALUE; later ones win):\n");
    // Each head such as "  --valor PRICE" is padded to 28 characters and followed by a space, the
    // same 29-column indent as the fixed lines below; leftJustified does not cut a longer head, it
    // only pushes its help to the right.
    for (const FieldOption &option : kFieldOptions) {
        const QString head =
            QStringLiteral("  --%1 %2").arg(QLatin1String(option.name), QLatin1String(option.valueName));
        text += head.leftJustified(28) + QLatin1Char(' ') + QLatin1String(option.help) + QLatin1Char('\n');
    }
    text += QStringLiteral(
        "  --product FILE             read the values from section [Produto] of an INI file: keys\n"
        "                             named like the options (descricao, codigo, valor,\n"
        "                             largura-grade, ...) and Adicionais1, Adicionais2, ... for\n"
        "                             the additional lines\n"
        "  --demo                     a sample product\n"
        "  --demo-forms               the demo window of the data-aware components on the demo\n"
        "                             database (merchandise grid, lookup data) instead of the\n"
        "                             label dialog\n"
        "  --demo-rows N              with --demo-forms: fill the demo's merchandise table up to\n"
        "                             N rows first (generated articles; 1000000 for a shop's\n"
        "                             large catalogue)\n"
        "\n"
        "Batch use (no operator; messages go to standard error):\n"
        "  --save-preview FILE.png    compose the label with the stored settings and write the\n"
        "                             preview image, without showing the dialog\n"
        "  --print                    run \"Imprimir\" once the dialog is filled, then close it\n"
        "                             (with the Windows-printer type a sheet is printed; one copy\n"
        "                             prints without its preview; a tag job's copy to a device,\n"
        "                             network printer or print queue is waited for). Status 1\n"
        "                             when the operation or the delivery reported an error\n"
        "  --save-job FILE            build the job of the configured label printer (type\n"
        "                             \"Impressora Rabbit 214\" or \"Modelo de TAG\") and write its\n"
        "                             exact bytes to FILE instead of sending them to the port\n"
        "  --dump-components          show the dialog's customisation as it opens: a first line\n"
        "                             \"# form file: PATH\" naming the customisation file, then one\n"
        "                             tab-separated line per component in ownership order (name,\n"
        "                             class, parent, left, top, width, height, and the data source\n"
        "                             and field of data-aware controls); nothing is saved\n"
        "  --save-components          restore the dialog's customisation file and write it again\n"
        "                             with the components it holds, as \"Salvar\" of the\n"
        "                             component list writes it (brings an older file to the\n"
        "                             current writer); prints the path written\n"
        "  -h, --help                 show this help and exit\n"
        "\n"
        "Environment:\n"
        "  KV_MESSAGES=stderr         unattended use: messages become lines on standard error,\n"
        "                             every confirmation answers No and the dialog closes as soon\n"
        "                             as it is shown\n"
        "  KV_WINDIR                  the Windows directory of the family's settings files\n"
        "                             (default $XDG_CONFIG_HOME/kv, that is ~/.config/kv)\n"
        "  KV_DECIMAL_SEPARATOR       decimal separator of prices and measures (default ',')\n"
        "  KV_THOUSAND_SEPARATOR      thousands separator (default '.')\n"
        "  QT_QPA_PLATFORM            Qt platform, e.g. offscreen to run without a display\n"
        "  KV_PRINT_TO_PDF=DIR        print every job as a new PDF file in DIR instead of on the\n"
        "                             system's default printer\n"
        "\n"
        "The library is looked up beside the program, in ../lib and ../lib/x86_64-linux-gnu,\n"
        "then in the system's library path.\n"
        "\n"
        "Exit status: 0 when the call returned, 1 when the dialog could not be shown (no display,\n"
        "library not loaded), 2 for a bad command line. A value the library refuses is reported\n"
        "by the library itself.\n");
    // Ends with a newline, so the caller can print it without adding one.
    return text;
}

} // namespace kv
