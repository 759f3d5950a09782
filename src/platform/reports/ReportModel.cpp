/*
 * Implements the model's behaviour that is not inline: a registry that makes model objects from
 * their short class names through their invokable constructors, and the child list every component
 * keeps. Add and Remove pass ownership through the Qt parent, while each container's Accepts
 * decides what may be added. Bands take any item, a group takes one header and one footer, and the
 * template body takes any number of groups but one of each other band kind and one page. It also
 * resolves the page's paper size and gives text items, barcodes and lines their starting values.
 */
#include "platform/reports/ReportModel.h"

#include "platform/core/Exceptions.h"

#include <QPageSize>

#include <cmath>

namespace kv {

namespace {

// The classes a template may name, made through their invokable constructors.
const QList<const QMetaObject *> &modelClasses()
{
    // Built once, on first use. Its order is the order ClassNames reports, and Create takes the
    // first entry whose short name matches.
    static const QList<const QMetaObject *> classes = {
        &TppTemplateBody::staticMetaObject,   &TppPage::staticMetaObject,
        &TppTitleBand::staticMetaObject,      &TppHeaderBand::staticMetaObject,
        &TppGroup::staticMetaObject,          &TppGroupHeaderBand::staticMetaObject,
        &TppGroupFooterBand::staticMetaObject, &TppDetailBand::staticMetaObject,
        &TppFooterBand::staticMetaObject,     &TppSummaryBand::staticMetaObject,
        &TppLabel::staticMetaObject,          &TppDBText::staticMetaObject,
        &TppSystemVariable::staticMetaObject, &TppDBCalc::staticMetaObject,
        &TppMemo::staticMetaObject,           &TppBarcode::staticMetaObject,
        &TppLine::staticMetaObject,           &TppRectangle::staticMetaObject,
        &TppImage::staticMetaObject,
    };
    return classes;
}

// Drops any namespace prefix: "kv::TppLabel" has its last ':' at index 3, so mid(4) gives
// "TppLabel". A name without a colon gives lastIndexOf -1, so mid(0) returns it whole.
QString shortName(const QMetaObject *mo)
{
    const QString name = QString::fromLatin1(mo->className());
    return name.mid(name.lastIndexOf(u':') + 1);
}

// Compares metaobjects exactly, so an object of a subclass does not count as one of the class.
bool hasObjectOfClass(const QList<TppComponent *> &objects, const QMetaObject *mo)
{
    for (const TppComponent *o : objects)
        if (o->metaObject() == mo)
            return true;
    return false;
}

struct PaperSize {
    const char *name;
    QPageSize::PageSizeId id;
};
// Matched case-insensitively against PaperName, so "a4" finds A4.
const PaperSize Papers[] = {{"A3", QPageSize::A3},         {"A4", QPageSize::A4},
                            {"A5", QPageSize::A5},         {"A6", QPageSize::A6},
                            {"B5", QPageSize::B5},         {"Letter", QPageSize::Letter},
                            {"Legal", QPageSize::Legal},   {"Executive", QPageSize::Executive},
                            {"Tabloid", QPageSize::Tabloid}};
const char *const CustomPaper = "Custom";
// Larger than any sheet a printer takes: a custom size beyond it is a mistake, not a page.
constexpr double LargestPaperMm = 10000;

} // namespace

bool TppComponent::Accepts(const TppComponent *) const
{
    return false;
}

void TppComponent::Add(TppComponent *child, int index)
{
    // Null, self and duplicates are turned away before Accepts runs, since overrides such as
    // TppGroup::Accepts read child->metaObject() without a null check.
    if (!child || child == this || objects_.contains(child))
        throw Exception(QStringLiteral("Cannot add the object to %1").arg(QString::fromLatin1(metaObject()->className())));
    if (!Accepts(child))
        throw Exception(QStringLiteral("%1 cannot hold %2")
                            .arg(shortName(metaObject()), shortName(child->metaObject())));
    child->setParent(this);
    // Any index outside 0..size appends: with 3 children, index 5 or -1 puts the child fourth.
    if (index < 0 || index > objects_.size())
        objects_.append(child);
    else
        objects_.insert(index, child);
    // A child freed by its owner while still listed leaves the list with it.
    connect(child, &QObject::destroyed, this, [this, child] { objects_.removeOne(child); });
}

void TppComponent::Remove(TppComponent *child)
{
    // A child not in the list is left untouched, parent included.
    if (!objects_.removeOne(child))
        return;
    // Drops the link made in Add, so a child removed and added again is not linked twice.
    disconnect(child, &QObject::destroyed, this, nullptr);
    child->setParent(nullptr);
}

TppComponent *TppComponent::Create(const QString &className)
{
    for (const QMetaObject *mo : modelClasses())
        if (shortName(mo) == className)
            return qobject_cast<TppComponent *>(mo->newInstance(Q_ARG(QObject *, nullptr)));
    return nullptr;
}

QStringList TppComponent::ClassNames()
{
    QStringList names;
    for (const QMetaObject *mo : modelClasses())
        names.append(shortName(mo));
    return names;
}

QSizeF TppPage::SizeMm() const
{
    QSizeF size;
    // Table names are distinct, so at most one entry matches.
    for (const PaperSize &paper : Papers)
        if (paperName_.compare(QLatin1String(paper.name), Qt::CaseInsensitive) == 0)
            size = QPageSize::size(paper.id, QPageSize::Millimeter);
    if (paperName_.compare(QLatin1String(CustomPaper), Qt::CaseInsensitive) == 0) {
        // Bounds are 1 to LargestPaperMm inclusive. Written as a negated conjunction so that NaN,
        // which fails every comparison, is also rejected. A custom 0 x 297 throws.
        if (!(paperWidth_ >= 1 && paperWidth_ <= LargestPaperMm && paperHeight_ >= 1 && paperHeight_ <= LargestPaperMm))
            throw Exception(QStringLiteral("The custom paper %1 x %2 mm is no page size")
                                .arg(paperWidth_)
                                .arg(paperHeight_));
        size = QSizeF(paperWidth_, paperHeight_);
    }
    // An unmatched name leaves the default QSizeF, which is empty.
    if (size.isEmpty())
        throw Exception(QStringLiteral("Unknown paper \"%1\"").arg(paperName_));
    // Landscape A4 turns 210 x 297 into 297 x 210.
    return orientation_ == poLandscape ? size.transposed() : size;
}

QStringList TppPage::PaperNames()
{
    QStringList names;
    for (const PaperSize &paper : Papers)
        names.append(QLatin1String(paper.name));
    // "Custom" comes last, after the named sizes.
    names.append(QLatin1String(CustomPaper));
    return names;
}

bool TppBand::Accepts(const TppComponent *child) const
{
    return qobject_cast<const TppItem *>(child) != nullptr;
}

QList<TppItem *> TppBand::Items() const
{
    QList<TppItem *> items;
    for (TppComponent *c : Objects())
        items.append(static_cast<TppItem *>(c));
    return items;
}

bool TppGroup::Accepts(const TppComponent *child) const
{
    const QMetaObject *mo = child->metaObject();
    // Only these exact classes are allowed, and a second header or footer is refused.
    return (mo == &TppGroupHeaderBand::staticMetaObject || mo == &TppGroupFooterBand::staticMetaObject) &&
           !hasObjectOfClass(Objects(), mo);
}

bool TppTemplateBody::Accepts(const TppComponent *child) const
{
    const QMetaObject *mo = child->metaObject();
    if (mo == &TppGroup::staticMetaObject)
        return true;
    // Items, other groups and repeated band kinds are all refused here.
    const bool single = mo == &TppPage::staticMetaObject || mo == &TppTitleBand::staticMetaObject ||
                        mo == &TppHeaderBand::staticMetaObject || mo == &TppDetailBand::staticMetaObject ||
                        mo == &TppFooterBand::staticMetaObject || mo == &TppSummaryBand::staticMetaObject;
    return single && !hasObjectOfClass(Objects(), mo);
}

QList<TppGroup *> TppTemplateBody::Groups() const
{
    QList<TppGroup *> groups;
    // Keeps template order, which is nesting order.
    for (TppComponent *c : Objects())
        if (auto *g = qobject_cast<TppGroup *>(c))
            groups.append(g);
    return groups;
}

TppTextItem::TppTextItem(QObject *parent) : TppItem(parent)
{
    // Every text item starts at 9 points unless the template sets Font.
    font_.setFamily(QStringLiteral("DejaVu Sans"));
    font_.setPointSizeF(9);
}

TppBarcode::TppBarcode(QObject *parent) : TppTextItem(parent)
{
    // Larger than the item default of 30 x 5 mm, to leave room for bars and the text line.
    setWidth(40);
    setHeight(15);
}

TppLine::TppLine(QObject *parent) : TppItem(parent)
{
    // A 1 mm box instead of 5 mm. The line runs through its middle.
    setHeight(1);
}

} // namespace kv
