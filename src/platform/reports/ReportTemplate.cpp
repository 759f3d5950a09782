// Template files: a JSON document of our own (docs/report-templates.md). Every object is written
// as its class, its name, its published properties and its children, through the same property
// streaming as form files; reading builds a whole new model first and takes it only when the
// file was read to its end without a fault.
#include "platform/reports/Report.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/PropertyText.h"
#include "platform/designer/PropertyStreaming.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace kv {

namespace {

// Written into every saved file. LoadFromJson refuses any file whose format text differs or whose
// version is not exactly this number.
const char *const FormatName = "za-zavevoz report template";
constexpr int FormatVersion = 1;
// Far beyond any report a person designs: a larger file is no template.
constexpr qint64 LargestTemplateBytes = 32 * 1024 * 1024;
// Counted over every object in the file, nested ones included. With the byte limit, this bounds
// the work and memory one file can cost.
constexpr int MostObjects = 200000;
// A font read from a file must have a point size in (0, 1000]. A font given in pixels reports
// pointSizeF -1 and is refused.
constexpr double LargestFontPoints = 1000;

// A fault of the file; the caller adds the file's name.
struct TemplateFault {
    QString what;
};

// Thrown only under LoadFromJson's try, which turns it into a kv::Exception naming the source.
[[noreturn]] void fault(const QString &what)
{
    throw TemplateFault{what};
}

QString describe(const TppComponent *object)
{
    // Keeps the text after the last ':', so "kv::TppPage" becomes "TppPage". writeObject writes
    // the same short name as "class".
    const QString cls = QString::fromLatin1(object->metaObject()->className()).section(u':', -1);
    // Gives "Header (TppPage)" for a named object and the bare class name otherwise.
    return object->objectName().isEmpty() ? cls : QStringLiteral("%1 (%2)").arg(object->objectName(), cls);
}

QJsonValue writeValue(const QMetaProperty &p, const QVariant &value)
{
    // Basic types map to native JSON and fonts to QFont::toString text. Every other type goes
    // through StreamedValue, giving a null value when it has no text; writeObject leaves such
    // properties out.
    switch (p.userType()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QFont:
        return value.value<QFont>().toString();
    default:
        if (auto text = StreamedValue(p, value))
            return *text;
        return QJsonValue();
    }
}

QJsonObject writeObject(const TppComponent *object)
{
    QJsonObject node;
    node[QLatin1String("class")] = QString::fromLatin1(object->metaObject()->className()).section(u':', -1);
    if (!object->objectName().isEmpty())
        node[QLatin1String("name")] = object->objectName();
    QJsonObject properties;
    // Only published properties are written, each read from the live object.
    for (const QMetaProperty &p : PublishedProperties(object)) {
        const QJsonValue v = writeValue(p, p.read(object));
        if (!v.isUndefined() && !v.isNull())
            properties[QString::fromLatin1(p.name())] = v;
    }
    node[QLatin1String("properties")] = properties;
    // Leaves get no "objects" key; the reader treats a missing key as an empty list.
    if (!object->Objects().isEmpty()) {
        QJsonArray children;
        for (const TppComponent *child : object->Objects())
            children.append(writeObject(child));
        node[QLatin1String("objects")] = children;
    }
    return node;
}

std::optional<QVariant> readValue(const QMetaProperty &p, const QJsonValue &v)
{
    // Strict: a value of the wrong JSON type gives nullopt instead of being converted, so "1" for
    // an Int property is refused.
    switch (p.userType()) {
    case QMetaType::Bool:
        return v.isBool() ? std::optional<QVariant>(v.toBool()) : std::nullopt;
    case QMetaType::Int: {
        // An Int must be a JSON number that is whole and within int range: 3 is read as 3, while
        // 3.5 and 3e10 are refused.
        const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!v.isDouble() || std::trunc(d) != d || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return std::nullopt;
        return QVariant(static_cast<int>(d));
    }
    case QMetaType::Double:
        // Non-finite numbers are refused for Double properties.
        return v.isDouble() && std::isfinite(v.toDouble()) ? std::optional<QVariant>(v.toDouble()) : std::nullopt;
    case QMetaType::QString:
        return v.isString() ? std::optional<QVariant>(v.toString()) : std::nullopt;
    case QMetaType::QFont: {
        QFont font;
        if (!v.isString() || !font.fromString(v.toString()))
            return std::nullopt;
        const double points = font.pointSizeF();
        if (!(points > 0 && points <= LargestFontPoints))
            return std::nullopt;
        return QVariant(font);
    }
    default:
        // Any other type must be text, parsed in the stream form that writeValue produced.
        if (!v.isString())
            return std::nullopt;
        return ReadPropertyText(TValueType::of(p), v.toString(), TTextForm::Stream);
    }
}

// Each object is held in a unique_ptr until its parent takes it, so a fault frees everything built
// so far. No partial tree reaches TppTemplate.
class Reader {
public:
    std::unique_ptr<TppComponent> read(const QJsonObject &node, const QString &expectedClass = {})
    {
        // One counter spans the whole recursion; the fault fires at object 200001.
        if (++objects_ > MostObjects)
            fault(QStringLiteral("it holds more than %1 objects").arg(MostObjects));
        const QString cls = node.value(QLatin1String("class")).toString();
        if (cls.isEmpty())
            fault(QStringLiteral("an object has no class"));
        // Only the root is given an expected class; a child may be any class its parent Accepts.
        if (!expectedClass.isEmpty() && cls != expectedClass)
            fault(QStringLiteral("the template's root is \"%1\", not \"%2\"").arg(cls, expectedClass));
        std::unique_ptr<TppComponent> object(TppComponent::Create(cls));
        if (!object)
            fault(QStringLiteral("unknown class \"%1\"").arg(cls));
        const QJsonValue name = node.value(QLatin1String("name"));
        if (!name.isUndefined() && !name.isString())
            fault(QStringLiteral("the name of a %1 is no text").arg(cls));
        // A missing name gives an empty name.
        object->setObjectName(name.toString());
        const QJsonValue properties = node.value(QLatin1String("properties"));
        if (!properties.isUndefined() && !properties.isObject())
            fault(QStringLiteral("the properties of %1 are no object").arg(describe(object.get())));
        applyProperties(*object, properties.toObject());
        const QJsonValue children = node.value(QLatin1String("objects"));
        if (!children.isUndefined() && !children.isArray())
            fault(QStringLiteral("the objects of %1 are no list").arg(describe(object.get())));
        // A missing "objects" gives an empty array, so there are no children.
        for (const QJsonValue &child : children.toArray()) {
            if (!child.isObject())
                fault(QStringLiteral("an object inside %1 is no object").arg(describe(object.get())));
            std::unique_ptr<TppComponent> made = read(child.toObject());
            // The child is still owned by `made` here, so a refused child is freed when fault
            // throws.
            if (!object->Accepts(made.get()))
                fault(QStringLiteral("%1 cannot hold %2").arg(describe(object.get()), describe(made.get())));
            object->Add(made.release());
        }
        return object;
    }

private:
    // Every key must name a published property. An unknown or misspelt key faults instead of being
    // skipped.
    static void applyProperties(TppComponent &object, const QJsonObject &properties)
    {
        const QList<QMetaProperty> published = PublishedProperties(&object);
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const QMetaProperty *found = nullptr;
            for (const QMetaProperty &p : published)
                if (it.key() == QLatin1String(p.name()))
                    found = &p;
            if (!found)
                fault(QStringLiteral("%1 has no property \"%2\"").arg(describe(&object), it.key()));
            const std::optional<QVariant> value = readValue(*found, it.value());
            // A value of the right JSON type can still fail if the property's write refuses it.
            if (!value || !found->write(&object, *value))
                fault(QStringLiteral("property \"%1\" of %2 has no valid value")
                          .arg(it.key(), describe(&object)));
        }
    }

    // Each load makes a new Reader, so the count starts at 0 every time.
    int objects_ = 0;
};

} // namespace

TppTemplate::TppTemplate(TppReport &report) : report_(report), body_(std::make_unique<TppTemplateBody>())
{
    // Replaces the empty body made above with one holding a single page.
    New();
}

TppTemplate::~TppTemplate() = default;

void TppTemplate::New()
{
    // Discards the old body and all its objects; the document name and fileName_ are left
    // unchanged.
    body_ = std::make_unique<TppTemplateBody>();
    body_->Add(new TppPage);
}

// Always returns a page, adding one to the body when the body has none.
TppPage &TppTemplate::Page()
{
    if (TppPage *page = body_->Find<TppPage>())
        return *page;
    auto *page = new TppPage;
    body_->Add(page, 0);
    return *page;
}

QByteArray TppTemplate::ToJson() const
{
    QJsonObject root;
    root[QLatin1String("format")] = QLatin1String(FormatName);
    root[QLatin1String("version")] = FormatVersion;
    root[QLatin1String("documentName")] = report_.DocumentName();
    root[QLatin1String("body")] = writeObject(body_.get());
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void TppTemplate::LoadFromJson(const QByteArray &json, const QString &source)
{
    try {
        // Checked here as well as in LoadFromFile, because JSON bytes can also arrive from other
        // callers. 33554432 bytes is reported as 32 MB.
        if (json.size() > LargestTemplateBytes)
            fault(QStringLiteral("it is larger than %1 MB").arg(LargestTemplateBytes / (1024 * 1024)));
        // Whitespace alone counts as empty.
        if (json.trimmed().isEmpty())
            fault(QStringLiteral("it is empty"));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError) {
            // An error at or past the end of the trimmed text, or an unterminated object or array,
            // is reported as a truncated file, giving the byte count.
            if (error.offset >= json.trimmed().size() || error.error == QJsonParseError::UnterminatedObject ||
                error.error == QJsonParseError::UnterminatedArray)
                fault(QStringLiteral("it ends too early (truncated at byte %1)").arg(json.size()));
            fault(QStringLiteral("it is no JSON text (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
        }
        if (!document.isObject())
            fault(QStringLiteral("it is no report template"));
        const QJsonObject root = document.object();
        if (root.value(QLatin1String("format")).toString() != QLatin1String(FormatName))
            fault(QStringLiteral("it is no report template"));
        const QJsonValue version = root.value(QLatin1String("version"));
        // The version is compared as a number, so 1.0 passes. The string "1" is not a number and
        // is reported as "(none)".
        if (!version.isDouble() || version.toDouble() != FormatVersion)
            fault(QStringLiteral("its version %1 is not %2, the one this program reads")
                      .arg(version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("(none)"))
                      .arg(FormatVersion));
        // The optional name is checked here but applied only after the body is read, so a failed
        // load leaves the report's name alone.
        const QJsonValue documentName = root.value(QLatin1String("documentName"));
        if (!documentName.isUndefined() && !documentName.isString())
            fault(QStringLiteral("its document name is no text"));
        if (!root.value(QLatin1String("body")).isObject())
            fault(QStringLiteral("it has no body"));
        Reader reader;
        std::unique_ptr<TppComponent> made =
            reader.read(root.value(QLatin1String("body")).toObject(), QStringLiteral("TppTemplateBody"));
        std::unique_ptr<TppTemplateBody> body(static_cast<TppTemplateBody *>(made.release()));
        // A body without a page gets one, matching what Page() would add.
        if (!body->Find<TppPage>())
            body->Add(new TppPage, 0);
        // The body is swapped in only after the whole file was read; any fault above leaves the
        // current template in place.
        body_ = std::move(body);
        if (documentName.isString())
            report_.setDocumentName(documentName.toString());
    } catch (const TemplateFault &f) {
        throw Exception(QStringLiteral("The report template \"%1\" cannot be read: %2").arg(source, f.what));
    }
}

void TppTemplate::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The report template \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    // The size is checked before reading. Reading at most one byte over the limit still lets
    // LoadFromJson catch a file that grew after this check.
    if (file.size() > LargestTemplateBytes)
        throw Exception(QStringLiteral("The report template \"%1\" cannot be read: it is larger than %2 MB")
                            .arg(fileName)
                            .arg(LargestTemplateBytes / (1024 * 1024)));
    const QByteArray bytes = file.read(LargestTemplateBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("The report template \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    LoadFromJson(bytes, fileName);
    // The name is kept only after a successful load.
    fileName_ = fileName;
}

void TppTemplate::SaveToFile(const QString &fileName) const
{
    // fileName_ is updated only when the write returns without throwing.
    WriteFileAtomically(fileName, ToJson());
    fileName_ = fileName;
}

} // namespace kv
