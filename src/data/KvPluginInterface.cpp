/*
 * Loads plug-in libraries once the interface version they declare has been read straight from the
 * ELF file, and gives plug-ins a C function table that reaches host objects only through checked
 * handles. Acquire shares one loaded library per path through a weak-pointer registry, and the
 * library is unloaded when the last shared_ptr drops. Function accepts only functions that the
 * library defines itself. Components reach plug-ins as slots that are never freed, and other
 * objects as index-and-generation handles from one table; both resolve to nothing off the
 * interface thread or once the object is gone. Table entries run their work inside guard, which
 * parks exceptions in the frame that RunPluginFunction pushes and rethrows them after the plug-in
 * returns.
 */
#include "data/KvPluginInterface.h"

#include "data/KvCallDll.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ElfImage.h"
#include "platform/core/Messages.h"
#include "platform/core/PropertyText.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "shared/KvRoutines.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <unordered_set>
#include <vector>

namespace kv {

namespace {

// Name of the dynamic data symbol that each plug-in must export; readDeclaredVersion looks it up
// in the file without loading it.
constexpr char VersionSymbol[] = "KvPluginInterfaceVersion";

// Formats a packed version as major.minor for the version-mismatch message.
QString versionText(uint32_t version)
{
    return QStringLiteral("%1.%2").arg(KV_PLUGIN_VERSION_MAJOR(version)).arg(KV_PLUGIN_VERSION_MINOR(version));
}

// A plug-in built for this major version and for this minor or an older one.
bool compatible(uint32_t version)
{
    // Example: with this interface at 3.2, a plug-in declaring 3.0 or 3.2 passes, while 3.3 or any
    // 2.x is refused.
    return KV_PLUGIN_VERSION_MAJOR(version) == KV_PLUGIN_INTERFACE_MAJOR &&
           KV_PLUGIN_VERSION_MINOR(version) <= KV_PLUGIN_INTERFACE_MINOR;
}

// Shows an error box with the path and the reason given by the reader or the loader; callers
// return null right after it.
void reportUnloadable(const QString &path, const QString &reason)
{
    messageSink().show(MessageKind::Error, QStringLiteral("Não foi possível encontrar a biblioteca ") + path +
                                               QStringLiteral(" necessária para ") + u'\n' +
                                               QStringLiteral("executar este procedimento favor contacte o Kavera ") +
                                               u'\n' + reason);
}

// Shows an error box naming the interface version this host expects and the version found, or a
// word for a missing symbol.
void reportOtherVersion(const QString &path, const QString &found)
{
    messageSink().show(MessageKind::Error,
                       QStringLiteral("A biblioteca ") + path +
                           QStringLiteral(" não foi feita para a versão %1 da interface de plug-ins "
                                          "(KvPluginInterfaceVersion %2) e não será usada")
                               .arg(versionText(KV_PLUGIN_INTERFACE_VERSION), found));
}

// NotElf: the file can't be read as ELF at all. Missing: ELF, but with no usable version symbol.
// Found: the version was stored in the out parameter.
enum class VersionCheck { NotElf, Missing, Found };

// KvPluginInterfaceVersion as the file's dynamic symbols hold it, read without loading the file:
// loading would run the plug-in's constructors.
VersionCheck readDeclaredVersion(const QString &path, uint32_t &version)
{
    QFile file(path);
    // A file that can't be opened, or one shorter than the ELF identification block, is treated as
    // not ELF.
    if (!file.open(QIODevice::ReadOnly) || file.size() < EI_NIDENT)
        return VersionCheck::NotElf;
    // The whole file is mapped read-only, and the view stays valid while file is open, which lasts
    // until the value has been copied out below.
    const uchar *bytes = file.map(0, file.size());
    if (!bytes)
        return VersionCheck::NotElf;
    ElfImage elf(QByteArrayView(bytes, static_cast<qsizetype>(file.size())));
    if (!elf.readHeader())
        return VersionCheck::NotElf;
    // Only the dynamic symbol table is searched, because that is what the loader would export.
    const std::optional<ElfSymbol> symbol = elf.dynamicSymbol(VersionSymbol);
    // A sanitized build pads the object: its value is the first four bytes.
    if (!symbol || symbol->type != STT_OBJECT || symbol->size < sizeof(uint32_t))
        return VersionCheck::Missing;
    const std::optional<QByteArrayView> value = elf.symbolContent(*symbol);
    if (!value)
        return VersionCheck::Missing;
    // memcpy rather than a pointer cast, since the symbol's bytes need not be aligned inside the
    // mapping.
    uint32_t stored = 0;
    std::memcpy(&stored, value->data(), sizeof stored);
    version = elf.order(stored);
    return VersionCheck::Found;
}

// Loaded libraries by path. The pointers are weak, so the registry never keeps a library loaded;
// the destructor removes its own entry.
QHash<QString, std::weak_ptr<PluginLibrary>> &loadedLibraries()
{
    static QHash<QString, std::weak_ptr<PluginLibrary>> libraries;
    return libraries;
}

// ---- calls -------------------------------------------------------------------------------

struct ActiveCall {
    // The first exception met during this call; later ones are dropped so that the one rethrown is
    // the first cause.
    std::exception_ptr error;
    // The frame of the plug-in call that this one runs inside, restored when this one ends.
    ActiveCall *outer;
};

// The innermost running plug-in call, or null when no plug-in function is running;
// RunPluginFunction pushes and pops it.
ActiveCall *activeCall = nullptr;

// An exception met on behalf of a plug-in is kept for the running plug-in function, or shown
// when none runs (a plug-in calling in from a timer of its own).
bool guard(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (...) {
        // Only the first exception of a call is kept.
        if (activeCall) {
            if (!activeCall->error)
                activeCall->error = std::current_exception();
        } else {
            // With no call to rethrow into, the exception is handed to runGuarded by rethrowing it
            // inside the action.
            runGuarded([error = std::current_exception()] { std::rethrow_exception(error); });
        }
        // False tells the table entry to answer with its failure value.
        return false;
    }
}

// The components and widgets of the library belong to the user-interface thread.
bool onInterfaceThread()
{
    // Without an application object nothing counts as the interface thread, so every component and
    // object lookup fails.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// ---- handles -----------------------------------------------------------------------------

// What a library action (or a report menu) hands its plug-in. Slots are never freed nor reused,
// so that a plug-in that kept one reads valid memory and reaches no other component.
struct ComponentSlot : KvComponent {
    // The QPointer turns null when the component is destroyed, so a call through an old slot finds
    // nothing.
    QPointer<QObject> component;
};

// A deque keeps element addresses stable as slots are appended, and the slot pointers handed out
// rely on that.
std::deque<ComponentSlot> &componentSlots()
{
    static std::deque<ComponentSlot> handed;
    return handed;
}

// The address of every slot handed out. componentOf accepts only these, so a pointer a plug-in
// made up is never cast.
std::unordered_set<const KvComponent *> &knownComponents()
{
    static std::unordered_set<const KvComponent *> known;
    return known;
}

QObject *componentOf(KvComponent *c)
{
    // A null pointer, an unknown pointer or a call from another thread all give null, which each
    // table entry turns into its failure result.
    if (!c || !onInterfaceThread() || !knownComponents().count(c))
        return nullptr;
    return static_cast<ComponentSlot *>(c)->component;
}

TKvCallDll *actionOf(KvComponent *c)
{
    // Null when the component is not a library action, for example a report menu.
    return qobject_cast<TKvCallDll *>(componentOf(c));
}

// Live objects handed to plug-ins. A handle is the slot's index and the slot's generation; the
// generation changes when the slot is given to another object, so an old handle finds nothing.
class ObjectTable {
public:
    // Returns the existing handle of a live object, or else puts the object in a free or new slot.
    KvObject *handleOf(QObject *object)
    {
        if (!object)
            return nullptr;
        // If the slot's QPointer no longer equals object, the recorded object has died and a new
        // object has been given its address.
        if (const auto found = indexOf_.constFind(object); found != indexOf_.cend()) {
            if (entries_[*found].object == object)
                return handle(*found);
            retire(*found); // a new object where a dead one was
        }
        // A sweep runs only when no retired slot is free and the table has reached the threshold,
        // so its cost is spread over many insertions.
        if (free_.empty() && entries_.size() >= sweepAt_)
            sweep();
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<uint32_t>(entries_.size());
            entries_.push_back({});
        }
        entries_[index].object = object;
        // The raw address is kept beside the QPointer so that the index entry can still be removed
        // after the object dies and the QPointer becomes null.
        entries_[index].address = object;
        indexOf_.insert(object, index);
        return handle(index);
    }

    QObject *objectOf(KvObject *handle) const
    {
        // Example on 64-bit, where IndexBits is 32: index 4 at generation 2 gives handle
        // 0x200000005. Decoding takes the low half, 5, minus 1 to get 4, and the high half, 2, as
        // the generation.
        const auto bits = reinterpret_cast<uintptr_t>(handle);
        const uintptr_t index = (bits & IndexMask) - 1;
        const uintptr_t generation = bits >> IndexBits;
        // handle() never produces a zero low half, so null and other small garbage fail here, as
        // does a generation that is out of date.
        if (!onInterfaceThread() || (bits & IndexMask) == 0 || index >= entries_.size() ||
            entries_[index].generation != generation)
            return nullptr;
        return entries_[index].object;
    }

private:
    // Half of the pointer's bits hold the index and half hold the generation.
    static constexpr int IndexBits = sizeof(uintptr_t) * 4;
    static constexpr uintptr_t IndexMask = (uintptr_t(1) << IndexBits) - 1;
    // Generations are kept to the width of the upper half, so shifting one left loses no bits.
    static constexpr uintptr_t GenerationMask = ~uintptr_t(0) >> IndexBits;

    struct Entry {
        QPointer<QObject> object;
        const QObject *address = nullptr;
        uintptr_t generation = 1;
    };

    KvObject *handle(uint32_t index) const
    {
        // The index is stored plus one, so index 0 at any generation never yields a zero low half.
        return reinterpret_cast<KvObject *>((entries_[index].generation << IndexBits) | (index + 1));
    }

    void retire(uint32_t index)
    {
        Entry &e = entries_[index];
        // The address mapping is removed first, while address is still set.
        indexOf_.remove(e.address);
        e.object = nullptr;
        e.address = nullptr;
        // Generation 0 is never handed out, so a wrapped counter cannot meet a null handle.
        e.generation = (e.generation + 1) & GenerationMask;
        if (e.generation == 0)
            e.generation = 1;
        // Free slots are reused last-in first-out by handleOf.
        free_.push_back(index);
    }

    // Dead objects' slots go back to use once the table has doubled since the last sweep.
    void sweep()
    {
        // Retires each entry whose object has died, meaning it has an address but a null QPointer.
        for (uint32_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].address && !entries_[i].object)
                retire(i);
        // Example: 200 entries with 50 free after a sweep set the next sweep at 300; the threshold
        // never drops below 64.
        sweepAt_ = std::max<size_t>(64, 2 * (entries_.size() - free_.size()));
    }

    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    // Maps a recorded object's address to its index; an entry leaves only through retire.
    QHash<const QObject *, uint32_t> indexOf_;
    // The table size at which handleOf sweeps next.
    size_t sweepAt_ = 64;
};

ObjectTable &objectTable()
{
    static ObjectTable table;
    return table;
}

// ---- texts -------------------------------------------------------------------------------

int64_t copyText(const QString &text, char *buf, size_t size)
{
    // Always returns the full UTF-8 length, so a caller can detect truncation and retry with
    // length plus one bytes; a null buffer or size 0 only measures. Example: "abcd" into size 3
    // writes "ab" and a terminator, and returns 4.
    const QByteArray utf8 = text.toUtf8();
    if (buf && size > 0) {
        const size_t n = std::min(size - 1, static_cast<size_t>(utf8.size()));
        std::memcpy(buf, utf8.constData(), n);
        buf[n] = '\0';
    }
    return utf8.size();
}

// A published property by name, without regard to case.
std::optional<QMetaProperty> findProperty(QObject *object, const QString &name)
{
    // Linear scan over every property, inherited ones included; the first name that matches
    // without regard to case wins.
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i)
        if (QString::fromLatin1(meta->property(i).name()).compare(name, Qt::CaseInsensitive) == 0)
            return meta->property(i);
    return std::nullopt;
}

// The published properties that Qt keeps elsewhere: a control's place and size, a name.
enum class Geometry { Left, Top, Width, Height };

// Only widgets have these; on any other object "Left" falls through to the meta-properties.
std::optional<Geometry> geometryProperty(QObject *object, const QString &name)
{
    if (!qobject_cast<QWidget *>(object))
        return std::nullopt;
    const QStringList names = {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                               QStringLiteral("Height")};
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<Geometry>(i);
    return std::nullopt;
}

bool isNameProperty(const QString &name)
{
    return name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0;
}

std::optional<QString> readProperty(QObject *object, const QString &name)
{
    // Geometry is tried first, then the name, then meta-properties, so a meta-property carrying
    // one of these names is never reached.
    if (const std::optional<Geometry> part = geometryProperty(object, name)) {
        const QRect r = static_cast<QWidget *>(object)->geometry();
        const int values[] = {r.x(), r.y(), r.width(), r.height()};
        return QString::number(values[static_cast<int>(*part)]);
    }
    if (isNameProperty(name))
        return object->objectName();
    const std::optional<QMetaProperty> p = findProperty(object, name);
    if (!p || !p->isReadable())
        return std::nullopt;
    // The text form depends on the property's value type; nullopt means the property is missing or
    // unreadable.
    return WritePropertyText(TValueType::of(*p), p->read(object), TTextForm::Plugin);
}

bool writeProperty(QObject *object, const QString &name, const QString &text)
{
    if (const std::optional<Geometry> part = geometryProperty(object, name)) {
        bool ok = false;
        // Only a whole number is accepted once the text is trimmed; "12.5" or an empty text is
        // refused.
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            return false;
        auto *control = static_cast<QWidget *>(object);
        QRect r = control->geometry();
        switch (*part) {
        // Only the chosen edge or size changes, and setBounds then applies the whole rectangle.
        case Geometry::Left: r.moveLeft(ClampedPosition(value)); break;
        case Geometry::Top: r.moveTop(ClampedPosition(value)); break;
        case Geometry::Width: r.setWidth(ClampedSize(value)); break;
        case Geometry::Height: r.setHeight(ClampedSize(value)); break;
        }
        setBounds(control, r.x(), r.y(), r.width(), r.height());
        return true;
    }
    if (isNameProperty(name)) {
        // Parameters and customisation files find components by name: one name, one component.
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        // A name that is not an identifier, such as "1a" or "a b", is refused.
        if (!identifier.match(text).hasMatch())
            return false;
        // Inside its owning form, a different component that already holds the name blocks the
        // rename, while renaming a component to its own name succeeds.
        if (const TForm *form = TForm::ownerOf(object)) {
            const QObject *namesake = form->FindComponent(text);
            if (namesake && namesake != object)
                return false;
        }
        object->setObjectName(text);
        return true;
    }
    const std::optional<QMetaProperty> p = findProperty(object, name);
    if (!p || !p->isWritable())
        return false;
    // The resolver passed here lets the text name parameters, which TKvCallDll::FindParameter
    // looks up.
    const std::optional<QVariant> value = ReadPropertyText(TValueType::of(*p), text, TTextForm::Plugin,
                                                           [](const QString &n) { return TKvCallDll::FindParameter(n); });
    // Fails when the text doesn't convert to the property's type or when the property refuses the
    // value.
    return value && p->write(object, *value);
}

// The field a plug-in names: a dataset's field by name, a field itself, or a sibling of a field.
TField *fieldOf(QObject *data, const char *name)
{
    // A null name counts as empty.
    const QString fieldName = name ? QString::fromUtf8(name) : QString();
    if (auto *field = qobject_cast<TField *>(data)) {
        // A field with no name means the field itself; with a name, the search moves to its
        // dataset, which finds the sibling.
        if (fieldName.isEmpty())
            return field;
        data = field->DataSet();
    }
    auto *dataSet = qobject_cast<TDataSet *>(data);
    // A dataset needs a name. Anything else, or an unknown field name, gives null.
    return dataSet && !fieldName.isEmpty() ? dataSet->FindField(fieldName) : nullptr;
}

const char *dateFormat(TField::TFieldType type)
{
    switch (type) {
    case TField::ftDate: return "yyyy-MM-dd";
    case TField::ftTime: return "HH:mm:ss";
    // Every other date kind, date and time included, uses the ISO date-and-time form.
    default: return "yyyy-MM-ddTHH:mm:ss";
    }
}

QString fieldText(const TField *field)
{
    // A null field reads as an empty text. Dates use the same formats that setFieldText parses, so
    // a text read here can be written back.
    const QVariant data = field->Data();
    if (!data.isValid())
        return {};
    if (IsDateFieldType(field->DataType()))
        return field->AsDateTime().toString(QLatin1String(dateFormat(field->DataType())));
    if (IsTextFieldType(field->DataType()))
        return field->AsString();
    // Numbers and Booleans as the other texts of the interface write them.
    return WritePropertyText(TValueType::of(data.metaType()), data, TTextForm::Plugin).value_or(field->AsString());
}

// The dataset refuses (EDatabaseError) a field it is not editing, a read-only one, a calculated
// one outside the calculation of fields.
bool setFieldText(TField *field, const char *text)
{
    // A null pointer, not an empty text, clears the field.
    if (!text) {
        field->Clear();
        return true;
    }
    const QString value = QString::fromUtf8(text);
    const TField::TFieldType type = field->DataType();
    if (IsDateFieldType(type)) {
        // The text must match the format that fieldText writes, for example yyyy-MM-dd for a date
        // field.
        QDateTime moment = QDateTime::fromString(value, QLatin1String(dateFormat(type)));
        // A time alone parses with some date attached, which is then replaced by the date the code
        // uses as day 0.
        if (type == TField::ftTime && moment.isValid())
            moment.setDate(QDate(1899, 12, 30)); // day 0: a time alone
        if (!moment.isValid())
            return false;
        field->setAsDateTime(moment);
        return true;
    }
    if (IsTextFieldType(type)) {
        field->setAsString(value);
        return true;
    }
    if (type == TField::ftBoolean) {
        const std::optional<QVariant> truth = ReadPropertyText(TValueType::of(QMetaType::fromType<bool>()), value,
                                                               TTextForm::Plugin);
        if (!truth)
            return false;
        field->setAsBoolean(truth->toBool());
        return true;
    }
    bool ok = false;
    // The C locale makes the dot the decimal separator whatever the user's locale, so "1,5" fails.
    const double number = QLocale::c().toDouble(value.trimmed(), &ok);
    if (!ok)
        return false;
    // The field refuses what its type cannot hold (a fraction in an integer field).
    field->setValue(Variant::real(number));
    return true;
}

// ---- the table ---------------------------------------------------------------------------

KvObject *handleOf(QObject *object)
{
    return objectTable().handleOf(object);
}

QObject *objectOf(KvObject *handle)
{
    return objectTable().objectOf(handle);
}

// -1 for a handle that is out of date or unknown, otherwise the length that copyText reports.
int64_t objectText(KvObject *o, char *buf, size_t size, QString (*text)(const QObject *))
{
    QObject *object = objectOf(o);
    return object ? copyText(text(object), buf, size) : -1;
}

// Aggregate initialisation, so the entries follow the member order of KvPluginApi; the version and
// the table's size lead it.
const KvPluginApi api = {
    KV_PLUGIN_INTERFACE_VERSION,
    sizeof(KvPluginApi),
    [](KvComponent *c) { return handleOf(componentOf(c)); },
    [](KvComponent *c, int32_t slot) {
        TKvCallDll *action = actionOf(c);
        // A component that is not an action gives a null handle, since handleOf(nullptr) returns
        // null.
        return handleOf(action ? action->Parameter(slot) : nullptr);
    },
    [](KvComponent *c) {
        TKvCallDll *action = actionOf(c);
        return handleOf(action ? action->MainForm() : nullptr);
    },
    [](KvComponent *c) {
        TKvCallDll *action = actionOf(c);
        return handleOf(action ? action->Application() : nullptr);
    },
    [](KvObject *o, char *buf, size_t size) {
        return objectText(o, buf, size, [](const QObject *object) { return object->objectName(); });
    },
    [](KvObject *o, char *buf, size_t size) { return objectText(o, buf, size, classNameOf); },
    [](KvObject *o, const char *property, char *buf, size_t size) -> int64_t {
        QObject *object = objectOf(o);
        // -1 for a bad handle, a missing property name, a property that doesn't exist or one whose
        // reading raised.
        if (!object || !property)
            return -1;
        std::optional<QString> text;
        if (!guard([&] { text = readProperty(object, QString::fromUtf8(property)); }) || !text)
            return -1;
        return copyText(*text, buf, size);
    },
    [](KvObject *o, const char *property, const char *text) -> int32_t {
        QObject *object = objectOf(o);
        if (!object)
            return -1;
        // Results: -1 for a bad handle, 0 for a missing argument or a refused write, 1 for a
        // write.
        if (!property || !text)
            return 0;
        bool written = false;
        // If the write raises, guard keeps the exception and written stays false, so the answer is
        // 0.
        guard([&] { written = writeProperty(object, QString::fromUtf8(property), QString::fromUtf8(text)); });
        return written ? 1 : 0;
    },
    [](KvComponent *c, int32_t *key, uint8_t *shift) {
        TKvCallDll *action = actionOf(c);
        // Either out pointer may be null; without an action both values read 0.
        if (key)
            *key = action ? action->KeyCode() : 0;
        if (shift)
            *shift = action ? action->ShiftState() : 0;
    },
    [](KvComponent *c) -> int32_t {
        TKvCallDll *action = actionOf(c);
        if (!action)
            return -1;
        bool ran = false;
        // 1 when the replaced handler ran, 0 when it didn't or it raised, -1 without an action.
        guard([&] { ran = action->CallReplacedHandler(); });
        return ran ? 1 : 0;
    },
    [](KvComponent *c) {
        TKvCallDll *action = actionOf(c);
        return handleOf(action ? action->ComponenteAcao() : nullptr);
    },
    [](KvObject *data, const char *field, char *buf, size_t size) -> int64_t {
        QObject *object = objectOf(data);
        // A bad handle and an unknown field both give -1.
        TField *f = object ? fieldOf(object, field) : nullptr;
        if (!f)
            return -1;
        QString text;
        if (!guard([&] { text = fieldText(f); }))
            return -1;
        return copyText(text, buf, size);
    },
    [](KvObject *data, const char *field, const char *text) -> int32_t {
        QObject *object = objectOf(data);
        if (!object)
            return -1;
        TField *f = fieldOf(object, field);
        // With no such field, nothing is attempted and the answer is 0, unlike the -1 for a bad
        // handle.
        bool written = false;
        if (f)
            guard([&] {
                // A value the field refuses is the plug-in's answer; what the field's own change
                // handler raises belongs to the event.
                try {
                    // Only the field's own refusals are swallowed here and turn into 0; any other
                    // exception reaches guard and is kept for the running call.
                    written = setFieldText(f, text);
                } catch (const EDatabaseError &) {
                } catch (const EConvertError &) {
                }
            });
        return written ? 1 : 0;
    },
};

} // namespace

PluginLibrary::PluginLibrary(QString path, uint32_t declaredVersion, void *handle, link_map *map)
    : path_(std::move(path)), declaredVersion_(declaredVersion), handle_(handle), map_(map)
{
}

PluginLibrary::~PluginLibrary()
{
    // The registry entry is removed before the code is unloaded.
    loadedLibraries().remove(path_);
    dlclose(handle_);
}

std::shared_ptr<PluginLibrary> PluginLibrary::Acquire(const QString &path)
{
    // A live library for the same path is shared; an expired entry falls through and the file is
    // loaded again.
    if (const std::shared_ptr<PluginLibrary> loaded = loadedLibraries().value(path).lock())
        return loaded;
    uint32_t version = 0;
    // The version is checked in the file before dlopen, so the constructors of an incompatible
    // plug-in never run.
    switch (readDeclaredVersion(path, version)) {
    case VersionCheck::NotElf:
        reportUnloadable(path, QStringLiteral("O arquivo não é uma biblioteca ELF."));
        return nullptr;
    case VersionCheck::Missing:
        reportOtherVersion(path, QStringLiteral("ausente"));
        return nullptr;
    case VersionCheck::Found:
        break;
    }
    if (!compatible(version)) {
        reportOtherVersion(path, versionText(version));
        return nullptr;
    }
    // A path with a separator: the loader opens that file and searches nowhere.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at a
    // later call; RTLD_LOCAL keeps the plug-in's symbols out of other libraries' lookups.
    if (!handle) {
        const char *reason = dlerror();
        reportUnloadable(path, reason ? QString::fromLocal8Bit(reason) : QString());
        return nullptr;
    }
    link_map *map = nullptr;
    // The link map identifies this library in Function's ownership check.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) {
        dlclose(handle);
        reportUnloadable(path, QStringLiteral("O carregador não descreveu a biblioteca."));
        return nullptr;
    }
    // new rather than make_shared, because the constructor is private.
    std::shared_ptr<PluginLibrary> library(new PluginLibrary(path, version, handle, map));
    loadedLibraries().insert(path, library);
    return library;
}

QFunctionPointer PluginLibrary::Function(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    // dlsym searches this handle's library and its dependencies.
    void *address = dlsym(handle_, name.toUtf8().constData());
    if (!address)
        return nullptr;
    // The lookup also searches the libraries the plug-in uses: only a function of its own counts.
    Dl_info info;
    void *owner = nullptr;
    void *entry = nullptr;
    // Three checks: the address belongs to this library's link map, it is the exact start of a
    // symbol, and that symbol is a function. Data symbols and addresses inside a symbol are
    // refused.
    if (dladdr1(address, &info, &owner, RTLD_DL_LINKMAP) == 0 || owner != map_ ||
        dladdr1(address, &info, &entry, RTLD_DL_SYMENT) == 0 || !entry || info.dli_saddr != address ||
        ELF64_ST_TYPE(static_cast<const ElfW(Sym) *>(entry)->st_info) != STT_FUNC)
        return nullptr;
    return reinterpret_cast<QFunctionPointer>(address);
}

QString PluginFileCandidate(const QString &rotinasDir, const QString &dllName)
{
    const QString directory = rotinasDir + u'/';
    const QString path = directory + dllName;
    // Example: with RotinasDir "/r" and "Calc.DLL", the path is "/r/Calc.so" when "/r/Calc.DLL" is
    // absent and the .so exists; otherwise the name is kept as given.
    if (!QFileInfo::exists(path) && dllName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        const QString sharedObject = directory + dllName.chopped(4) + QLatin1String(".so");
        if (QFileInfo::exists(sharedObject))
            return sharedObject;
    }
    return path;
}

QString ResolvePluginFile(const QString &rotinasDir, const QString &dllName, const QString &function)
{
    // Never the file system's root nor the host's working folder.
    if (rotinasDir.isEmpty() || !QDir::isAbsolutePath(rotinasDir)) {
        MsgError({QStringLiteral("O diretório de rotinas (RotinasDir) não está definido como um caminho absoluto:"),
                  rotinasDir});
        return {};
    }
    // Names with a separator of either kind, or with "..", are refused before the file system is
    // touched.
    if (dllName.isEmpty() || dllName.contains(u'/') || dllName.contains(u'\\') || dllName.contains(QLatin1String(".."))) {
        MsgError({QStringLiteral("O nome da biblioteca não pode indicar outro diretório:"), dllName});
        return {};
    }
    const QString candidate = PluginFileCandidate(rotinasDir, dllName);
    const QFileInfo file(candidate);
    // A missing file, or a directory or other non-file, is reported with the function that was
    // wanted.
    if (!file.isFile()) {
        MsgError({QStringLiteral("Não foi possível encontrar o arquivo "), candidate, QStringLiteral(" ou função"), function});
        return {};
    }
    // Links resolved, the file must still lie inside the routines directory.
    const QString canonical = file.canonicalFilePath();
    const QString directory = QFileInfo(rotinasDir).canonicalFilePath();
    // The trailing slash stops a sibling such as "/r2" from passing for "/r".
    if (directory.isEmpty() || !canonical.startsWith(directory + u'/')) {
        MsgError({QStringLiteral("O nome da biblioteca não pode indicar outro diretório:"), dllName});
        return {};
    }
    // Acquire keys its registry on this canonical path, so two spellings of one file share one
    // library.
    return canonical;
}

const KvPluginApi &PluginApi()
{
    return api;
}

KvComponent *NewPluginComponent(QObject *component)
{
    // Each call adds a new slot, even for a component already handed out, and slots are never
    // removed.
    ComponentSlot &slot = componentSlots().emplace_back();
    slot.interface_version = KV_PLUGIN_INTERFACE_VERSION;
    slot.api = &api;
    slot.component = component;
    knownComponents().insert(&slot);
    return &slot;
}

KvObject *PluginObjectHandle(QObject *object)
{
    return handleOf(object);
}

void RunPluginFunction(const std::function<void()> &call)
{
    // Frames nest on the stack: a plug-in function called during another call gets its own frame,
    // and the outer frame is restored afterwards.
    ActiveCall frame{nullptr, activeCall};
    activeCall = &frame;
    call();
    activeCall = frame.outer;
    // Only the first exception met in this call is rethrown, after activeCall points at the outer
    // frame again.
    if (frame.error)
        std::rethrow_exception(frame.error);
}

} // namespace kv
