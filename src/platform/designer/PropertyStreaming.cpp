/*
 * Turns live components into TStreamedComponent trees and back, and carries those trees through a
 * readable text layout and a versioned binary stream. StreamComponent records a component's
 * geometry and published properties as value texts, then recurses into the owner's components that
 * stand inside a control. WriteTextForm and WriteBinaryForm serialise trees; ReadTextForm and
 * ReadBinaryForm rebuild them and throw Exception on malformed input or passed limits.
 * TComponentReader creates components from trees: Create and Apply set plain properties at once
 * but queue reference properties, which Finish resolves once the whole set exists, first against
 * names made from the set, then against the owner form.
 */
#include "platform/designer/PropertyStreaming.h"

#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/PropertyText.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringList>
#include <QWidget>

namespace kv {

namespace {

// The order matches the x, y, width, height values that StreamComponent writes by index; Apply
// looks the same keys up by name.
const QStringList GeometryKeys{QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"), QStringLiteral("Height")};
// WriteBinaryForm writes this first and ReadBinaryForm checks it, together with BinaryVersion, to
// refuse bytes that are not in this format.
constexpr quint32 BinaryMagic = 0x4B564642; // "KVFB"
constexpr quint16 BinaryVersion = 1;
// A form of our own nests a few levels and holds a few hundred components.
constexpr int MaxDepth = 64;
// Upper bound on every count read from a binary stream (roots, properties, children), so a corrupt
// count fails at once instead of driving a loop of billions of reads.
constexpr quint32 MaxCount = 100000;

// Each object line is indented two spaces per depth and its properties two spaces more; a depth-1
// Edit1 of TEdit gives "  object Edit1: TEdit", its properties at four spaces, then "  end".
// Values are written verbatim, and ReadTextForm takes everything before the first '=' as the key.
void writeTree(QString &out, const TStreamedComponent &c, int depth)
{
    const QString indent(depth * 2, u' ');
    out += indent + QStringLiteral("object ") + c.name + QStringLiteral(": ") + c.className + u'\n';
    for (const auto &[key, value] : c.properties)
        out += indent + QStringLiteral("  ") + key + QStringLiteral(" = ") + value + u'\n';
    for (const TStreamedComponent &child : c.children)
        writeTree(out, child, depth + 1);
    out += indent + QStringLiteral("end\n");
}

// Depth-first layout per component: name, class, property count, key/value pairs, child count,
// then each child the same way; readBinary reads in exactly this order.
void writeBinary(QDataStream &out, const TStreamedComponent &c)
{
    out << c.name << c.className << quint32(c.properties.size());
    for (const auto &[key, value] : c.properties)
        out << key << value;
    out << quint32(c.children.size());
    for (const TStreamedComponent &child : c.children)
        writeBinary(out, child);
}

// Depth starts at 0 for each root, and nesting beyond MaxDepth (64) throws, so a crafted stream
// cannot exhaust the stack through recursion.
TStreamedComponent readBinary(QDataStream &in, int depth)
{
    if (depth > MaxDepth)
        throw Exception(QStringLiteral("Arquivo de formulário aninhado demais"));
    TStreamedComponent c;
    quint32 count = 0;
    in >> c.name >> c.className >> count;
    // The status check catches a truncated stream, because QDataStream stops at ReadPastEnd; the
    // count check rejects absurd counts before the loop runs.
    if (in.status() != QDataStream::Ok || count > MaxCount)
        throw Exception(QStringLiteral("Arquivo de formulário binário inválido"));
    for (quint32 i = 0; i < count; ++i) {
        QString key, value;
        in >> key >> value;
        c.properties.append({key, value});
    }
    in >> count;
    if (in.status() != QDataStream::Ok || count > MaxCount)
        throw Exception(QStringLiteral("Arquivo de formulário binário inválido"));
    for (quint32 i = 0; i < count; ++i)
        c.children.append(readBinary(in, depth + 1));
    return c;
}

} // namespace

// Keys match case-insensitively, so "left" finds "Left"; when a key appears twice, the first one
// wins.
std::optional<QString> TStreamedComponent::property(const QString &key) const
{
    for (const auto &[k, v] : properties)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

// Inherited Qt properties are included in the scan; for index i the loop climbs the superclass
// chain while i lies below that class's propertyOffset, which ends at the class that declared the
// property. Only properties declared by classes whose names start with "kv::" are kept, so
// QObject's and QWidget's own properties never stream.
QList<QMetaProperty> PublishedProperties(const QObject *component)
{
    QList<QMetaProperty> published;
    const QMetaObject *mo = component->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QMetaObject *declaring = mo;
        while (declaring->superClass() && i < declaring->propertyOffset())
            declaring = declaring->superClass();
        if (!QByteArray(declaring->className()).startsWith("kv::"))
            continue;
        if (p.isReadable() && p.isWritable() && p.isDesignable())
            published.append(p);
    }
    return published;
}

std::optional<QString> StreamedValue(const QMetaProperty &p, const QVariant &value)
{
    // An empty optional means the type has no text; StreamComponent then leaves the property out.
    return WritePropertyText(TValueType::of(p), value, TTextForm::Stream);
}

TStreamedComponent StreamComponent(const QObject *component, const TForm *owner)
{
    TStreamedComponent c;
    c.name = component->objectName();
    c.className = classNameOf(component);
    // Geometry is written first, in parent coordinates, and only for controls other than the form
    // itself.
    if (component->isWidgetType() && component != owner) {
        const QRect g = static_cast<const QWidget *>(component)->geometry();
        const int values[] = {g.x(), g.y(), g.width(), g.height()};
        for (int i = 0; i < 4; ++i)
            c.properties.append({GeometryKeys.at(i), QString::number(values[i])});
    }
    for (const QMetaProperty &p : PublishedProperties(component))
        if (auto text = StreamedValue(p, p.read(component)))
            c.properties.append({QString::fromLatin1(p.name()), *text});
    // A component that is not a control, or a call with no owner, gets no children.
    if (!owner || !component->isWidgetType())
        return c;
    // Children come from the owner's component list, not from Qt's child list. A control contains
    // the components whose parent widget it is; a non-widget component counts as inside the form
    // only, and the order follows owner->Components().
    for (const QObject *child : owner->Components()) {
        const bool inside = child->isWidgetType() ? static_cast<const QWidget *>(child)->parentWidget() == component
                                                  : component == owner;
        // Comparing against the component itself keeps a component from being streamed inside
        // itself.
        if (inside && child != component)
            c.children.append(StreamComponent(child, owner));
    }
    return c;
}

QString WriteTextForm(const TStreamedComponent &root)
{
    QString out;
    writeTree(out, root, 0);
    return out;
}

// A line parser that keeps a stack `open` of unfinished objects. Each "end" pops the top object
// and appends it to the children of the new top or, when the stack is empty, to roots, so a text
// may hold several top-level objects. Lines are trimmed, so indentation does not matter, and
// keywords are case-insensitive.
QList<TStreamedComponent> ReadTextForm(const QString &text)
{
    QList<TStreamedComponent> roots;
    QList<TStreamedComponent> open;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        // Line numbers in error messages count from 1.
        const auto fail = [n](const QString &why) {
            return Exception(QStringLiteral("Arquivo de formulário inválido, linha %1: %2").arg(n + 1).arg(why));
        };
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("object "), Qt::CaseInsensitive)) {
            // 7 is the length of "object "; "object Button1: TButton" gives the name "Button1" and
            // the class "TButton". A colon at index 0 or none at all is refused, as is nesting
            // deeper than MaxDepth.
            const QString head = line.mid(7);
            const qsizetype colon = head.indexOf(u':');
            if (colon <= 0 || open.size() >= MaxDepth)
                throw fail(QStringLiteral("objeto sem classe"));
            TStreamedComponent c;
            c.name = head.left(colon).trimmed();
            c.className = head.mid(colon + 1).trimmed();
            if (c.className.isEmpty())
                throw fail(QStringLiteral("objeto sem classe"));
            open.append(c);
        } else if (line.compare(QLatin1String("end"), Qt::CaseInsensitive) == 0) {
            if (open.isEmpty())
                throw fail(QStringLiteral("end sem object"));
            // The finished object is taken off the stack before it is attached, because its parent
            // is the element that becomes last once it is removed.
            TStreamedComponent done = open.takeLast();
            (open.isEmpty() ? roots : open.last().children).append(done);
        } else {
            // The key is the text before the first '=' and the value is the rest, both trimmed, so
            // "Caption = a = b" gives the key "Caption" and the value "a = b".
            const qsizetype eq = line.indexOf(u'=');
            if (open.isEmpty() || eq <= 0)
                throw fail(QStringLiteral("linha não reconhecida"));
            open.last().properties.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
        }
    }
    // The message names the innermost object that was left without an "end".
    if (!open.isEmpty())
        throw Exception(QStringLiteral("Arquivo de formulário inválido: falta end para %1").arg(open.last().name));
    return roots;
}

QByteArray WriteBinaryForm(const QList<TStreamedComponent> &roots)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinning the stream version keeps the encoding independent of the Qt build's default;
    // ReadBinaryForm sets the same version.
    out.setVersion(QDataStream::Qt_6_0);
    // Header: magic, format version, number of root trees.
    out << BinaryMagic << BinaryVersion << quint32(roots.size());
    for (const TStreamedComponent &root : roots)
        writeBinary(out, root);
    return bytes;
}

QList<TStreamedComponent> ReadBinaryForm(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, count = 0;
    quint16 version = 0;
    in >> magic >> version >> count;
    // Empty or short bytes fail the status check here.
    if (in.status() != QDataStream::Ok || magic != BinaryMagic || version != BinaryVersion || count > MaxCount)
        throw Exception(QStringLiteral("O arquivo não é um formulário binário"));
    QList<TStreamedComponent> roots;
    for (quint32 i = 0; i < count; ++i)
        roots.append(readBinary(in, 0));
    return roots;
}

// `name` may differ from tree.name. made_ is keyed by the lower-cased stream name, so Finish can
// still resolve a reference written against the stream name after the component has been renamed.
// Properties are applied before the children are built.
QObject *TComponentReader::Create(const TStreamedComponent &tree, QWidget *parent, const QString &name)
{
    QObject *component = CreateComponent(tree.className, owner_, parent);
    if (!component)
        return nullptr;
    component->setObjectName(name);
    made_.insert(tree.name.toLower(), component);
    Apply(component, tree);
    for (const TStreamedComponent &child : tree.children) {
        // A child keeps its name when it is free; a namesake on the form gives it a new one.
        QString childName = child.name;
        // A child whose stream name is already on the form gets the first free name of its class
        // instead.
        if (owner_->FindComponent(childName))
            childName = FreeComponentName(owner_, child.className);
        // A widget becomes the parent of its children; a non-widget passes its own parent on. The
        // result is not checked, so a child of an unknown class is skipped together with its whole
        // subtree.
        Create(child, component->isWidgetType() ? static_cast<QWidget *>(component) : parent, childName);
    }
    return component;
}

// Only geometry keys present in the tree change the geometry, and width and height stay at least
// 1. Published properties missing from the tree are left untouched, reference properties are
// queued for Finish, and texts that ReadPropertyText cannot parse are skipped without error.
void TComponentReader::Apply(QObject *component, const TStreamedComponent &tree)
{
    if (component->isWidgetType()) {
        auto *control = static_cast<QWidget *>(component);
        QRect g = control->geometry();
        // What a screen can show: a stored width of 2^31 would ask Qt for gigabytes.
        if (auto v = tree.property(QStringLiteral("Left")))
            g.moveLeft(ClampedPosition(v->toInt()));
        if (auto v = tree.property(QStringLiteral("Top")))
            g.moveTop(ClampedPosition(v->toInt()));
        if (auto v = tree.property(QStringLiteral("Width")))
            g.setWidth(qMax(1, ClampedSize(v->toInt())));
        if (auto v = tree.property(QStringLiteral("Height")))
            g.setHeight(qMax(1, ClampedSize(v->toInt())));
        control->setGeometry(g);
    }
    for (const QMetaProperty &p : PublishedProperties(component)) {
        const auto text = tree.property(QString::fromLatin1(p.name()));
        if (!text)
            continue;
        if (IsReference(p)) {
            references_.append({component, p, *text});
            continue;
        }
        if (auto value = ReadPropertyText(TValueType::of(p), *text, TTextForm::Stream))
            p.write(component, *value);
    }
}

void TComponentReader::Finish()
{
    // Names made from the set take precedence over the form's existing components of the same
    // name.
    const auto resolve = [this](const QString &name) -> QObject * {
        QObject *made = made_.value(name.toLower());
        return made ? made : owner_->FindComponent(name);
    };
    // A component deleted since Create leaves a null QPointer and is skipped.
    for (const PendingReference &r : std::as_const(references_)) {
        if (!r.component)
            continue;
        // A name that no component has empties the reference; one of another class leaves it.
        const QString target = resolve(r.target) ? r.target : QString();
        if (auto value = ReadPropertyText(TValueType::of(r.property), target, TTextForm::Stream, resolve))
            r.property.write(r.component, *value);
    }
    // A second Finish does nothing; made_ is kept, so later Create calls still see earlier names.
    references_.clear();
}

// The class name loses its first character and gets a number: for "TButton" the candidates are
// "Button1", "Button2" and so on up to `limit`.
QString FreeComponentName(const TForm *form, const QString &className, int limit)
{
    const QString base = className.mid(1);
    for (int n = 1; n <= limit; ++n) {
        const QString name = base + QString::number(n);
        if (!form->FindComponent(name))
            return name;
    }
    return {};
}

} // namespace kv
