// Laying a report out: the records of the pipeline flow through the bands onto pages of
// primitives in millimetres. Texts are measured on one fixed high-resolution device and broken
// into lines here, so that every device paints the same lines.
#include "platform/reports/ReportLayout.h"

#include "platform/core/Exceptions.h"
#include "platform/core/NumberFormat.h"
#include "platform/db/DateText.h"
#include "platform/reports/Report.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <map>

namespace kv {

namespace {

// Layout works in millimetres; this converts to and from the inch-based resolutions of devices.
constexpr double MmPerInch = 25.4;
// Fine enough that measured widths are those of the outlines, not of hinted screen pixels.
constexpr int MeasuringDpi = 1200;
// The barcode engine works in whole units: ten per narrow element keeps wide ratios exact.
constexpr int BarcodeModule = 10;
// Height of the engine's drawing in units; renderBarcode scales it to the bars' share of the box.
constexpr int BarcodeUnitsHigh = 1000;
// Less room than this between a page's header and footer is no room.
constexpr double SmallestRoomMm = 0.5;
// Share of a barcode's box its text line takes, when shown.
constexpr double BarcodeTextShare = 0.22;

// A 1×1 image used only for its resolution: 1200 / 0.0254 ≈ 47244 dots per metre. It is built
// once, on first use, and shared by every measurement, so measured text does not depend on the
// screen or printer in use.
const QPaintDevice &measuringDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = static_cast<int>(std::lround(MeasuringDpi / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

// 1200 / 25.4 ≈ 47.24 dots per millimetre; it turns widths in mm into dots and measured dots back
// into mm.
constexpr double measuringDotsPerMm = MeasuringDpi / MmPerInch;

double lineHeightMm(const QFont &font)
{
    // A font whose line spacing measures 200 dots here is about 4.23 mm tall per line.
    return QFontMetricsF(font, &measuringDevice()).lineSpacing() / measuringDotsPerMm;
}

// `text` broken into lines that fit `widthMm`, at line breaks and between words (inside a word
// when it alone is too long).
QStringList wrapText(const QString &text, const QFont &font, double widthMm)
{
    QStringList lines;
    const double width = widthMm * measuringDotsPerMm;
    // Each hard line break starts a paragraph laid out on its own, so a break in the text always
    // ends a line.
    for (const QString &paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font, const_cast<QPaintDevice *>(&measuringDevice()));
        QTextOption option;
        // Breaks fall between words, or inside a word that is wider than the whole line by itself.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Spaces left at a break are trimmed so they do not shift right-aligned or centred
            // lines.
            lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // An empty paragraph adds an empty line, so blank lines in the text keep their height.
        if (paragraph.isEmpty())
            lines.append(QString());
    }
    return lines;
}

// Alignments are always centred vertically; taLeftJustify and any unlisted value give left
// alignment.
int qtAlignment(TppTextItem::TppAlignment alignment)
{
    switch (alignment) {
    case TppTextItem::taRightJustify:
        return Qt::AlignRight | Qt::AlignVCenter;
    case TppTextItem::taCenter:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case TppTextItem::taLeftJustify:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Values of these types are read as numbers, totalled by calcs and formatted with a numeric
// display format.
bool isNumeric(TField::TFieldType type)
{
    switch (type) {
    case TField::ftSmallint:
    case TField::ftInteger:
    case TField::ftWord:
    case TField::ftFloat:
    case TField::ftCurrency:
    case TField::ftBCD:
    case TField::ftAutoInc:
    case TField::ftLargeint:
        return true;
    default:
        return false;
    }
}

// Values of these types are read as day counts and formatted with a date-time format.
bool isDateTime(TField::TFieldType type)
{
    return type == TField::ftDate || type == TField::ftTime || type == TField::ftDateTime;
}

// One field of one record, kept so that a group footer prints the values of its group's last
// record after the next record has been read.
struct FieldValue {
    TField::TFieldType type = TField::ftUnknown;
    bool null = true;
    QString display;
    // number is set only for non-null numeric fields, days only for non-null date and time fields,
    // and data only for non-null binary fields; otherwise each keeps its default.
    double number = 0;
    double days = 0;
    QVariant data;
};
using Record = QHash<QString, FieldValue>; // by field name in lower case

// A barcode's canvas that keeps the bars instead of painting them.
class BarRecorder : public bc::BarcodeCanvas {
public:
    // Each bar uses the engine's whole units, with both corners inclusive.
    std::vector<QRect> bars;

    void saveState() override {}
    void restoreState() override {}
    void setPenColor(bc::CanvasColor) override {}
    void setBrushColor(bc::CanvasColor) override {}
    void setPenWidth(int) override {}
    void setFont(const std::string &, int) override {}
    void polygon(const bc::CanvasPoint (&)[4]) override {}
    // Only fills in the bar colour are kept; background fills are dropped.
    void fillRect(int left, int top, int right, int bottom, bc::CanvasColor colour) override
    {
        if (colour == BarColour)
            bars.emplace_back(QPoint(left, top), QPoint(right, bottom));
    }
    // Runs of equal colour become one rectangle each. For example, colours B,B,W,B from left 0
    // give bars 0–1 and 3–3, and fillRect drops the white run.
    void fillStripes(int left, int top, int right, int bottom, bool alongRows, const bc::CanvasColor *colours) override
    {
        // right and bottom are inclusive, so a stripe from 0 to 3 has four colours.
        const int count = alongRows ? right - left + 1 : bottom - top + 1;
        for (int i = 0; i < count;) {
            int j = i + 1;
            while (j < count && colours[j] == colours[i])
                ++j;
            if (alongRows)
                fillRect(left + i, top, left + j - 1, bottom, colours[i]);
            else
                fillRect(left, top + i, right, top + j - 1, colours[i]);
            i = j;
        }
    }
    void textOut(int, int, const std::string &) override {}
    int textWidth(const std::string &) override { return 0; }

    // This must match the bar colour renderBarcode sets on the engine, or no bar is recorded.
    static constexpr bc::CanvasColor BarColour = 0x000000;
};

// Running totals of one calc item, over the records of its group or of the whole report.
struct Aggregate {
    double sum = 0;
    int count = 0;
    // Infinite start values let the first counted value set both min and max.
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    // A count calc counts each record whose value is not null, and every record when the calc
    // names no field (value is null). Other calcs skip missing and null values.
    void add(const FieldValue *value, bool countOnly)
    {
        if (countOnly) {
            if (!value || !value->null)
                ++count;
            return;
        }
        if (!value || value->null)
            return;
        sum += value->number;
        ++count;
        min = std::min(min, value->number);
        max = std::max(max, value->number);
    }
    double result(TppDBCalc::TppCalcType type) const
    {
        switch (type) {
        case TppDBCalc::ctSum:
            return sum;
        case TppDBCalc::ctCount:
            return count;
        case TppDBCalc::ctAverage:
            // Average, min and max give 0 when nothing was counted, instead of NaN or an infinity.
            return count ? sum / count : 0;
        case TppDBCalc::ctMin:
            return count ? min : 0;
        case TppDBCalc::ctMax:
            return count ? max : 0;
        }
        return 0;
    }
};

// One layout run. It holds the page geometry, the current record and group state, the totals, and
// the pages being built. Layout makes one per call and runs it once.
class Layouter {
public:
    explicit Layouter(const TppReport &report)
        : report_(report), body_(report.Template().Body()), page_(*body_.Find<TppPage>()),
          printDateTime_(QDateTime::currentDateTime())
    {
        // For example, a 210 × 297 mm page with 10 mm margins gives left_ 10, top_ 10, width_ 190
        // and bottom_ 287. A 15 mm footer then makes limit_ 272.
        sizeMm_ = page_.SizeMm();
        left_ = page_.MarginLeft();
        top_ = page_.MarginTop();
        width_ = sizeMm_.width() - page_.MarginLeft() - page_.MarginRight();
        bottom_ = sizeMm_.height() - page_.MarginBottom();
        if (width_ <= 0 || bottom_ - top_ <= 0)
            throw Exception(QStringLiteral("The margins of the report \"%1\" leave no room on the page")
                                .arg(report.DocumentName()));
        // Hidden bands count as absent from here on.
        header_ = visible(body_.Find<TppHeaderBand>());
        footer_ = visible(body_.Find<TppFooterBand>());
        title_ = visible(body_.Find<TppTitleBand>());
        detail_ = visible(body_.Find<TppDetailBand>());
        summary_ = visible(body_.Find<TppSummaryBand>());
        groups_ = body_.Groups();
        limit_ = bottom_ - (footer_ ? footer_->Height() : 0);
    }

    TppLaidOutReport run()
    {
        // A pipeline without a dataset, or with a closed one, is an error. No pipeline at all
        // means one pass without data.
        TDataSet *data = report_.DataPipeline() ? report_.DataPipeline()->DataSet() : nullptr;
        if (report_.DataPipeline() && (!data || !data->Active()))
            throw Exception(QStringLiteral("The pipeline \"%1\" of the report \"%2\" has no open dataset")
                                .arg(pipelineName(), report_.DocumentName()));
        // Fields are checked before any page is made, so a missing field fails the whole layout
        // and yields no pages.
        checkFields(data);
        // Per-group state is indexed like groups_, outermost group first.
        openGroups_.assign(groups_.size(), false);
        breakValues_.assign(groups_.size(), QString());
        groupAggregates_.assign(groups_.size(), {});

        // The title comes once, below the first page's header, and the summary comes once after
        // the last detail.
        startPage();
        if (title_)
            place(*title_);
        if (data) {
            runRecords(*data);
        } else {
            // Without data every band prints once.
            for (int g = 0; g < groups_.size(); ++g)
                openGroup(g);
            if (detail_)
                placeDetail();
            closeGroups(0);
        }
        if (summary_)
            place(*summary_);
        // The last page gets its footer here. Page counts are filled in only after every page
        // exists.
        finishPage();
        fillPageCounts();
        TppLaidOutReport result;
        result.pages = std::move(pages_);
        result.documentName = report_.DocumentName();
        return result;
    }

private:
    static TppBand *visible(TppBand *band) { return band && band->Visible() ? band : nullptr; }

    QString pipelineName() const
    {
        const TppDBPipeline *p = report_.DataPipeline();
        // The user name is preferred; the object name covers pipelines without one.
        return p->UserName().isEmpty() ? p->objectName() : p->UserName();
    }

    // Every field the template reads, with the dataset's field for it.
    void checkFields(TDataSet *data)
    {
        QStringList names;
        const auto addItems = [&names](const TppBand *band) {
            if (band)
                for (const TppItem *item : band->Items())
                    if (!item->DataFieldName().isEmpty())
                        names.append(item->DataFieldName());
        };
        // Covers items of bands and of each group's header and footer. Every group also needs its
        // break field, which is read like any other field.
        for (const TppComponent *c : body_.Objects()) {
            if (auto *band = qobject_cast<const TppBand *>(c))
                addItems(band);
            if (auto *group = qobject_cast<const TppGroup *>(c)) {
                if (group->BreakField().isEmpty())
                    throw Exception(QStringLiteral("A group of the report \"%1\" has no break field")
                                        .arg(report_.DocumentName()));
                names.append(group->BreakField());
                addItems(group->Header());
                addItems(group->Footer());
            }
        }
        // Without a dataset only the break-field rule is checked; items then print with empty
        // field values.
        if (!data)
            return;
        for (const QString &name : names) {
            TField *field = data->FindField(name);
            if (!field)
                throw Exception(QStringLiteral("The field \"%1\" of the report \"%2\" is not in the pipeline \"%3\"")
                                    .arg(name, report_.DocumentName(), pipelineName()));
            // Keys are lower case so lookups ignore case; readRecord reads exactly these fields
            // and no others.
            fields_.insert(name.toLower(), field);
        }
    }

    // Copies the current row's checked fields, so the values outlive the move to the next row.
    Record readRecord() const
    {
        Record record;
        for (auto it = fields_.begin(); it != fields_.end(); ++it) {
            const TField *f = it.value();
            FieldValue v;
            v.type = f->DataType();
            v.null = f->IsNull();
            v.display = f->DisplayText();
            if (!v.null && isNumeric(v.type))
                v.number = f->AsFloat();
            if (!v.null && isDateTime(v.type))
                v.days = f->AsDays();
            if (!v.null && (v.type == TField::ftBlob || v.type == TField::ftGraphic || v.type == TField::ftBytes ||
                            v.type == TField::ftVarBytes || v.type == TField::ftTypedBinary))
                v.data = f->Data();
            record.insert(it.key(), v);
        }
        return record;
    }

    void runRecords(TDataSet &data)
    {
        // The caller's row is restored afterwards. DisableControls keeps attached controls from
        // following every Next.
        const int position = data.RecNo();
        data.DisableControls();
        try {
            bool first = true;
            for (data.First(); !data.Eof(); data.Next()) {
                Record next = readRecord();
                // broken is the outermost group whose break value changed. The first record opens
                // every group (0); no change gives groups_.size(). For example, with groups
                // country and city, going from (ES, Madrid) to (ES, Sevilla) gives 1, so only the
                // city group closes and reopens.
                int broken = first ? 0 : static_cast<int>(groups_.size());
                for (int g = 0; g < groups_.size() && !first; ++g)
                    if (breakValue(next, g) != breakValues_[g]) {
                        broken = g;
                        break;
                    }
                // Footers are placed before record_ is replaced, so they still show the finished
                // group's last record.
                if (!first && broken < groups_.size())
                    closeGroups(broken);
                record_ = std::move(next);
                for (int g = broken; g < groups_.size(); ++g) {
                    // A group's new page is skipped on the first record and on a page that holds
                    // nothing past its header frame.
                    if (groups_[g]->NewPage() && !first && pageHasContent())
                        newPage();
                    openGroup(g);
                }
                // openGroup cleared a reopened group's totals before its header was placed, so
                // header calcs of a group opening here show 0, while footers include every record
                // of the group.
                accumulate();
                if (detail_)
                    placeDetail();
                first = false;
            }
            // An empty dataset opened no group, so nothing is closed and no group band prints.
            if (!first)
                closeGroups(0);
        } catch (...) {
            data.EnableControls();
            throw;
        }
        // A RecNo of 0 or less is not restored.
        if (position > 0)
            data.setRecNo(position);
        data.EnableControls();
    }

    QString breakValue(const Record &record, int group) const
    {
        // Groups break on the display text; a break field missing from the record reads as empty.
        const auto it = record.constFind(groups_[group]->BreakField().toLower());
        return it == record.constEnd() ? QString() : it->display;
    }

    void openGroup(int g)
    {
        breakValues_[g] = breakValue(record_, g);
        // A group's totals restart each time it opens.
        groupAggregates_[g].clear();
        openGroups_[g] = true;
        if (TppBand *header = visible(groups_[g]->Header()))
            place(*header);
    }

    // Ends the groups from `outermost` inwards, innermost first.
    void closeGroups(int outermost)
    {
        // For example, with three groups, closeGroups(1) places the footers of group 2, then group
        // 1.
        for (int g = static_cast<int>(groups_.size()) - 1; g >= outermost; --g) {
            if (TppBand *footer = visible(groups_[g]->Footer()))
                place(*footer);
            openGroups_[g] = false;
        }
    }

    // The group whose header or footer holds `band`; -1 for the report's own bands.
    int groupOf(const TppBand *band) const
    {
        // -1 makes itemText use the report-wide totals.
        for (int g = 0; g < groups_.size(); ++g)
            if (groups_[g]->Header() == band || groups_[g]->Footer() == band)
                return g;
        return -1;
    }

    void accumulate()
    {
        // Each calc item keeps its own Aggregate, keyed by the item and created at its first
        // record.
        const auto add = [this](std::map<const TppDBCalc *, Aggregate> &aggregates, const TppBand *band) {
            if (!band)
                return;
            for (const TppItem *item : band->Items())
                if (auto *calc = qobject_cast<const TppDBCalc *>(item))
                    aggregates[calc].add(value(calc->DataField()), calc->CalcType() == TppDBCalc::ctCount);
        };
        // Calcs in a group's header or footer total only that group's records.
        for (int g = 0; g < groups_.size(); ++g) {
            add(groupAggregates_[g], groups_[g]->Header());
            add(groupAggregates_[g], groups_[g]->Footer());
        }
        // Calcs in the body's bands total every record of the report.
        for (const TppComponent *c : body_.Objects())
            if (auto *band = qobject_cast<const TppBand *>(c))
                add(reportAggregates_, band);
    }

    const FieldValue *value(const QString &field) const
    {
        // An empty field name gives null, which Aggregate::add counts as a record for count calcs.
        if (field.isEmpty())
            return nullptr;
        const auto it = record_.constFind(field.toLower());
        return it == record_.constEnd() ? nullptr : &*it;
    }

    QString fieldText(const QString &field, const QString &format) const
    {
        const FieldValue *v = value(field);
        if (!v || v->null)
            return QString();
        // A display format applies only to numeric and date-time values; all other types print
        // their display text.
        if (!format.isEmpty() && isNumeric(v->type))
            return formatFloat(format, v->number);
        if (!format.isEmpty() && isDateTime(v->type))
            return formatDateTime(format, v->days);
        return v->display;
    }

    // --- pages -------------------------------------------------------------------------------

    bool pageHasContent() const { return y_ > contentTop_ + 1e-9; }

    void startPage()
    {
        // Each page starts with its size and no primitives. y_ runs down from the top margin in
        // millimetres.
        pages_.push_back({sizeMm_, {}});
        y_ = top_;
        column_ = 0;
        if (header_)
            placeOnPage(render(*header_, left_, width_));
        // The groups that go on over the page break say so again, outermost first.
        for (int g = 0; g < groups_.size(); ++g)
            if (openGroups_[g] && groups_[g]->RepeatHeader())
                if (TppBand *header = visible(groups_[g]->Header()))
                    placeOnPage(render(*header, left_, width_));
        // contentTop_ marks where the page's frame ends; pageHasContent compares y_ with it.
        contentTop_ = y_;
        // Bands go on to new pages only while a page has room for more than its frame.
        if (limit_ - contentTop_ < SmallestRoomMm)
            throw Exception(QStringLiteral("The page header and footer of the report \"%1\" leave no room for its other bands")
                                .arg(report_.DocumentName()));
    }

    void finishPage()
    {
        // A half-filled row of detail columns is closed first, so y_ is below it.
        endRow();
        if (footer_) {
            // The footer always sits at limit_, with its bottom on the bottom margin, however full
            // the page is.
            y_ = limit_;
            placeOnPage(render(*footer_, left_, width_));
        }
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    // --- bands ---------------------------------------------------------------------------------

    struct RenderedBand {
        double height = 0;
        std::vector<TppPrimitive> primitives; // y from the band's top
        std::vector<std::pair<size_t, const TppSystemVariable *>> pageCounts;
    };

    void placeOnPage(RenderedBand band)
    {
        // Page-count entries take the primitive's page index before the band's primitives are
        // appended. For example, a count at band index 2, placed on a page already holding 40
        // primitives, is recorded as index 42.
        TppLaidOutPage &page = pages_.back();
        for (auto &[index, variable] : band.pageCounts)
            pageCounts_.push_back({pages_.size() - 1, page.primitives.size() + index, variable});
        for (TppPrimitive &p : band.primitives) {
            // Band primitives are measured from the band's top, so they move down to y_.
            p.rect.translate(0, y_);
            for (QRectF &bar : p.bars)
                bar.translate(0, y_);
            page.primitives.push_back(std::move(p));
        }
        y_ += band.height;
    }

    // Places a band across the page, on the next page when it does not fit there; a band kept
    // apart, or taller than a whole page, is split between its primitives.
    void place(const TppBand &band)
    {
        // Ends any open detail row so the band starts below it.
        endRow();
        RenderedBand rendered = render(band, left_, width_);
        // The 1e-9 tolerance lets a band that ends exactly at limit_ fit despite rounding.
        if (y_ + rendered.height <= limit_ + 1e-9) {
            placeOnPage(std::move(rendered));
            return;
        }
        const bool fitsOnEmptyPage = contentTop_ + rendered.height <= limit_ + 1e-9;
        // A kept-together band moves to a new page only if it would fit there whole and the
        // current page has content; otherwise moving would not help.
        if (band.KeepTogether() && fitsOnEmptyPage && pageHasContent()) {
            newPage();
            placeOnPage(std::move(rendered));
            return;
        }
        // Otherwise the band starts on this page and runs on over as many pages as it needs.
        splitOnPages(std::move(rendered));
    }

    void splitOnPages(RenderedBand rendered)
    {
        for (;;) {
            const double room = limit_ - y_;
            if (rendered.height <= room + 1e-9) {
                placeOnPage(std::move(rendered));
                return;
            }
            RenderedBand here;
            RenderedBand rest;
            // Texts, lines, pictures and bars move whole; fills and frames are cut in two.
            double cut = std::min(rendered.height, room);
            // The cut moves up to the top of the first whole-moving primitive that crosses the
            // room. For example, with 30 mm of room, a text at 25–35 mm moves the cut to 25; a
            // fill from 10 to 50 then becomes 10–25 here and 0–25 on the next page.
            for (const TppPrimitive &p : rendered.primitives)
                if (p.kind != TppPrimitive::Rectangle && p.rect.bottom() > room + 1e-9)
                    cut = std::min(cut, p.rect.top());
            // Nothing of it fits here: on an empty page it is cut at the page's end instead.
            if (cut <= 1e-9) {
                // When nothing fits, a page with content is ended and the whole band is tried
                // again on a fresh page.
                if (pageHasContent()) {
                    newPage();
                    continue;
                }
                // On an empty page the band is cut at the end of the room, which may slice a text,
                // so layout always moves forward.
                cut = room;
            }
            for (size_t i = 0; i < rendered.primitives.size(); ++i) {
                TppPrimitive &p = rendered.primitives[i];
                // A rectangle crossing the cut leaves its upper part here and keeps its lower part
                // for the rest.
                if (p.kind == TppPrimitive::Rectangle && p.rect.top() < cut - 1e-9 && p.rect.bottom() > cut + 1e-9) {
                    TppPrimitive upper = p;
                    upper.rect.setBottom(cut);
                    here.primitives.push_back(std::move(upper));
                    p.rect.setTop(cut);
                }
                // Primitives starting at or below the cut go to the rest, shifted up by cut so
                // they measure from its top.
                const bool stays = p.rect.top() < cut - 1e-9;
                RenderedBand &target = stays ? here : rest;
                // Page-count entries follow their primitive, re-indexed within the part it goes
                // to.
                for (auto &[index, variable] : rendered.pageCounts)
                    if (index == i)
                        target.pageCounts.push_back({target.primitives.size(), variable});
                if (!stays) {
                    p.rect.translate(0, -cut);
                    for (QRectF &bar : p.bars)
                        bar.translate(0, -cut);
                }
                target.primitives.push_back(std::move(p));
            }
            // This page's part is exactly cut tall; the rest keeps the remaining height and is
            // tried again on the new page.
            here.height = cut;
            rest.height = rendered.height - cut;
            placeOnPage(std::move(here));
            newPage();
            rendered = std::move(rest);
        }
    }

    // Detail bands fill the columns of a row, left to right.
    void placeDetail()
    {
        const int columns = page_.Columns();
        if (columns == 1) {
            place(*detail_);
            return;
        }
        const double spacing = page_.ColumnSpacing();
        // For example, 190 mm across 3 columns with 5 mm spacing gives (190 − 10) / 3 = 60 mm
        // columns, the third starting at left_ + 2 × 65. The width never drops below 1 mm.
        const double columnWidth = std::max(1.0, (width_ - spacing * (columns - 1)) / columns);
        RenderedBand rendered = render(*detail_, left_ + column_ * (columnWidth + spacing), columnWidth);
        if (column_ == 0) {
            // The first column decides the row's page; a band too tall for any page is not moved
            // off an empty one.
            if (y_ + rendered.height > limit_ + 1e-9 && pageHasContent())
                newPage();
            rowTop_ = y_;
            rowHeight_ = 0;
        } else if (rowTop_ + rendered.height > limit_ + 1e-9) {
            newPage();
            rowTop_ = y_;
            rowHeight_ = 0;
            // After the new page the band is rendered again in the first column, because its x
            // depends on the column.
            rendered = render(*detail_, left_, columnWidth);
        }
        // Each column is placed from the row's top, and y_ returns there afterwards, so the next
        // column lines up; endRow later moves below the tallest one.
        y_ = rowTop_;
        rowHeight_ = std::max(rowHeight_, rendered.height);
        placeOnPage(std::move(rendered));
        y_ = rowTop_;
        if (++column_ == columns)
            endRow();
    }

    void endRow()
    {
        if (column_ == 0)
            return;
        y_ = rowTop_ + rowHeight_;
        column_ = 0;
    }

    RenderedBand render(const TppBand &band, double x, double width)
    {
        RenderedBand out;
        out.height = band.Height();
        // The band's fill is the first primitive, so its items paint over it.
        if (band.Color().alpha() > 0) {
            TppPrimitive fill;
            fill.kind = TppPrimitive::Rectangle;
            fill.rect = QRectF(x, 0, width, band.Height());
            fill.brush = band.Color();
            out.primitives.push_back(fill);
        }
        // The group decides which totals calc items in this band show.
        const int group = groupOf(&band);
        for (const TppItem *item : band.Items())
            if (item->Visible())
                renderItem(*item, x, group, out);
        return out;
    }

    void renderItem(const TppItem &item, double x, int group, RenderedBand &out)
    {
        // Item positions are relative to the band, x from the column or page left and y from the
        // band's top.
        const QRectF box(x + item.Left(), item.Top(), item.Width(), item.Height());
        if (item.Color().alpha() > 0) {
            TppPrimitive fill;
            fill.kind = TppPrimitive::Rectangle;
            fill.rect = box;
            fill.brush = item.Color();
            out.primitives.push_back(fill);
        }
        // The frame surrounds the box, unless a stretched memo returns a taller one.
        QRectF frame = box;
        if (auto *memo = qobject_cast<const TppMemo *>(&item)) {
            frame = renderMemo(*memo, box, out);
        } else if (auto *barcode = qobject_cast<const TppBarcode *>(&item)) {
            renderBarcode(*barcode, box, out);
        } else if (auto *text = qobject_cast<const TppTextItem *>(&item)) {
            // The text's index is recorded before it is pushed, so fillPageCounts can find it
            // after placement.
            const size_t index = out.primitives.size();
            out.primitives.push_back(textPrimitive(*text, box, itemText(*text, group)));
            if (auto *variable = qobject_cast<const TppSystemVariable *>(&item); variable && variable->NeedsPageCount())
                out.pageCounts.push_back({index, variable});
        } else if (auto *line = qobject_cast<const TppLine *>(&item)) {
            TppPrimitive p;
            p.kind = TppPrimitive::Line;
            // A line runs through the middle of its box: horizontal lines at mid-height, vertical
            // ones at mid-width.
            p.rect = line->Direction() == TppLine::ldHorizontal
                         ? QRectF(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()))
                         : QRectF(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
            p.pen = line->LineColor();
            p.lineWidth = line->LineWidth();
            out.primitives.push_back(p);
        } else if (auto *rectangle = qobject_cast<const TppRectangle *>(&item)) {
            TppPrimitive p;
            p.kind = TppPrimitive::Rectangle;
            p.rect = box;
            p.pen = rectangle->LineColor();
            p.lineWidth = rectangle->LineWidth();
            out.primitives.push_back(p);
        } else if (auto *image = qobject_cast<const TppImage *>(&item)) {
            renderImage(*image, box, out);
        }
        // The frame is pushed last, so it paints over the item's content.
        if (item.FrameWidth() > 0) {
            TppPrimitive p;
            p.kind = TppPrimitive::Rectangle;
            p.rect = frame;
            p.pen = item.FrameColor();
            p.lineWidth = item.FrameWidth();
            out.primitives.push_back(p);
        }
    }

    static TppPrimitive textPrimitive(const TppTextItem &item, const QRectF &box, const QString &text)
    {
        TppPrimitive p;
        p.kind = TppPrimitive::Text;
        p.rect = box;
        p.text = text;
        p.font = item.Font();
        p.pen = item.FontColor();
        p.alignment = qtAlignment(item.Alignment());
        return p;
    }

    QString itemText(const TppTextItem &item, int group)
    {
        if (auto *label = qobject_cast<const TppLabel *>(&item))
            return label->Caption();
        if (auto *field = qobject_cast<const TppDBText *>(&item))
            return fieldText(field->DataField(), field->DisplayFormat());
        if (auto *calc = qobject_cast<const TppDBCalc *>(&item)) {
            const auto &aggregates = group >= 0 ? groupAggregates_[group] : reportAggregates_;
            const auto it = aggregates.find(calc);
            // A calc with no total yet, such as one in a header before any record, shows 0.
            const double result = it == aggregates.end() ? 0 : it->second.result(calc->CalcType());
            return calc->DisplayFormat().isEmpty() ? floatToStr(result) : formatFloat(calc->DisplayFormat(), result);
        }
        if (auto *variable = qobject_cast<const TppSystemVariable *>(&item))
            return variableText(*variable, static_cast<int>(pages_.size()), 0);
        return QString();
    }

    QString variableText(const TppSystemVariable &variable, int pageNo, int pageCount) const
    {
        // printDateTime_ is fixed when the layout starts, so every page shows the same date and
        // time.
        const double now = DateTimeToDays(printDateTime_);
        const QString &format = variable.DisplayFormat();
        switch (variable.VarType()) {
        case TppSystemVariable::vtPageNo:
            return QString::number(pageNo);
        case TppSystemVariable::vtPageCount:
            return QString::number(pageCount);
        case TppSystemVariable::vtPageNoDesc:
            // Text giving the page number and the page count together.
            return QStringLiteral("Página %1 de %2").arg(pageNo).arg(pageCount);
        case TppSystemVariable::vtDate:
            // Flooring the day count drops the time of day.
            return formatDateTime(format.isEmpty() ? QStringLiteral("ddddd") : format, std::floor(now));
        case TppSystemVariable::vtTime:
            return formatDateTime(format.isEmpty() ? QStringLiteral("tt") : format, now);
        case TppSystemVariable::vtPrintDateTime:
            return formatDateTime(format.isEmpty() ? QStringLiteral("c") : format, now);
        }
        return QString();
    }

    // The second pass: texts that name the number of pages, once it is known.
    void fillPageCounts()
    {
        // Page numbers here come from the page's position, as 1 + index.
        const int count = static_cast<int>(pages_.size());
        for (const PageCount &pc : pageCounts_)
            pages_[pc.page].primitives[pc.primitive].text =
                variableText(*pc.variable, static_cast<int>(pc.page) + 1, count);
    }

    // A memo's lines, one primitive each; the frame it draws around them.
    QRectF renderMemo(const TppMemo &memo, const QRectF &box, RenderedBand &out)
    {
        // A memo with a data field prints that field's text, unformatted; otherwise it prints its
        // own text.
        const QString text = memo.DataField().isEmpty() ? memo.Text() : fieldText(memo.DataField(), QString());
        const QStringList lines = wrapText(text, memo.Font(), box.width());
        const double lineHeight = lineHeightMm(memo.Font());
        double y = box.top();
        for (const QString &line : lines) {
            // Without Stretch, only lines that fit the box print. For example, a 10 mm box with
            // 4.2 mm lines shows two lines, since a third would end at 12.6 mm.
            if (!memo.Stretch() && y + lineHeight > box.bottom() + 1e-9)
                break;
            TppPrimitive p = textPrimitive(memo, QRectF(box.left(), y, box.width(), lineHeight), line);
            out.primitives.push_back(p);
            y += lineHeight;
        }
        if (!memo.Stretch() || y <= box.bottom())
            return box;
        // The band grows to hold the lines and keeps any space it had below the box. For example,
        // a 20 mm band with its box at 5–15 mm and lines reaching 25 mm grows to 30 mm.
        out.height = std::max(out.height, y + (out.height - box.bottom() > 0 ? out.height - box.bottom() : 0));
        return QRectF(box.topLeft(), QPointF(box.right(), y));
    }

    void renderBarcode(const TppBarcode &item, const QRectF &box, RenderedBand &out)
    {
        const QString text = item.DataField().isEmpty() ? item.Text() : fieldText(item.DataField(), QString());
        // An empty text draws no barcode, and no error is raised.
        if (text.isEmpty())
            return;
        // The engine draws in whole units: 10 per narrow element, 1000 high, black on white, with
        // no text of its own; renderBarcode scales the result into the box.
        TBarcode barcode;
        barcode.setTyp(item.BarcodeType());
        barcode.setChecksum(item.Checksum());
        barcode.setModul(BarcodeModule);
        barcode.setRatio(item.Ratio());
        barcode.setShowText(TBarcode::bcoNone);
        barcode.setHeight(BarcodeUnitsHigh);
        barcode.setColorBar(QColor(0, 0, 0));
        barcode.setColor(QColor(255, 255, 255));
        barcode.setText(text);
        BarRecorder recorder;
        int units = 0;
        try {
            // Both the width and the drawing can throw for a text the symbology refuses; either
            // error is reported with the item and the text.
            units = barcode.Width();
            barcode.PaintTo(recorder);
        } catch (const std::exception &e) {
            throw Exception(QStringLiteral("The barcode %1 of the report \"%2\" cannot encode \"%3\": %4")
                                .arg(item.objectName(), report_.DocumentName(), text, QString::fromUtf8(e.what())));
        }
        if (units <= 0)
            return;
        // For example, a 15 mm box with text shown gives 3.3 mm of text and 11.7 mm of bars, so sy
        // is 0.0117 mm per unit.
        const double textHeight = item.ShowText() ? box.height() * BarcodeTextShare : 0;
        const double barsHeight = box.height() - textHeight;
        // For example, a 40 mm box for 400 units gives 0.1 mm per unit, so a 10-unit narrow
        // element is 1 mm wide.
        const double sx = box.width() / units;
        const double sy = barsHeight / BarcodeUnitsHigh;
        TppPrimitive bars;
        bars.kind = TppPrimitive::Bars;
        bars.rect = QRectF(box.left(), box.top(), box.width(), barsHeight);
        bars.pen = item.BarColor();
        // QRect widths count both inclusive edges, so adjacent bars meet without gaps.
        for (const QRect &r : recorder.bars)
            bars.bars.emplace_back(box.left() + r.left() * sx, box.top() + r.top() * sy, (r.width()) * sx,
                                   r.height() * sy);
        out.primitives.push_back(std::move(bars));
        if (item.ShowText()) {
            // The caption shows the engine's text, centred below the bars.
            TppPrimitive caption = textPrimitive(item, QRectF(box.left(), box.top() + barsHeight, box.width(), textHeight),
                                                 barcode.Text());
            caption.alignment = Qt::AlignHCenter | Qt::AlignVCenter;
            out.primitives.push_back(caption);
        }
    }

    void renderImage(const TppImage &item, const QRectF &box, RenderedBand &out)
    {
        QImage picture;
        if (!item.DataField().isEmpty()) {
            const FieldValue *v = value(item.DataField());
            // A null field, or bytes that do not decode, leaves the picture null, so nothing is
            // drawn.
            if (v && !v->null)
                picture.loadFromData(v->data.toByteArray());
        } else if (!item.FileName().isEmpty()) {
            // Pictures from files are read once per layout and shared by every record that shows
            // them.
            auto it = images_.find(item.FileName());
            if (it == images_.end()) {
                // Only plain files: a device or a pipe named by a template would never end.
                const QImage loaded = QFileInfo(item.FileName()).isFile() ? QImage(item.FileName()) : QImage();
                // An unreadable picture file fails the whole layout, unlike an undecodable field
                // picture.
                if (loaded.isNull())
                    throw Exception(QStringLiteral("The picture \"%1\" of the report \"%2\" cannot be read")
                                        .arg(item.FileName(), report_.DocumentName()));
                it = images_.insert(item.FileName(), loaded);
            }
            picture = *it;
        }
        if (picture.isNull())
            return;
        QRectF target = box;
        // For example, a 400 × 200 picture in a 30 × 30 mm box becomes 30 × 15 mm, centred with
        // 7.5 mm above and below.
        if (item.KeepAspect()) {
            const QSizeF fitted = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatio);
            target = QRectF(QPointF(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2), fitted);
        }
        TppPrimitive p;
        p.kind = TppPrimitive::Image;
        p.rect = target;
        p.image = picture;
        out.primitives.push_back(std::move(p));
    }

    // Locates a page-count text after placement: the page, the primitive's index on it, and the
    // variable that renders it.
    struct PageCount {
        size_t page;
        size_t primitive;
        const TppSystemVariable *variable;
    };

    const TppReport &report_;
    const TppTemplateBody &body_;
    const TppPage &page_;
    const QDateTime printDateTime_;
    QSizeF sizeMm_;
    double left_ = 0;
    double top_ = 0;
    double width_ = 0;
    double bottom_ = 0;
    // The lowest y a non-footer band may reach: the bottom margin less the footer's height.
    double limit_ = 0;
    TppBand *header_ = nullptr;
    TppBand *footer_ = nullptr;
    TppBand *title_ = nullptr;
    TppBand *detail_ = nullptr;
    TppBand *summary_ = nullptr;
    QList<TppGroup *> groups_;
    QHash<QString, TField *> fields_;
    Record record_;
    // Groups open over a page break repeat their header on the next page when they ask to.
    std::vector<bool> openGroups_;
    // Each group's current break text, compared with each new record's.
    std::vector<QString> breakValues_;
    std::vector<std::map<const TppDBCalc *, Aggregate>> groupAggregates_;
    std::map<const TppDBCalc *, Aggregate> reportAggregates_;
    QHash<QString, QImage> images_;
    std::vector<TppLaidOutPage> pages_;
    std::vector<PageCount> pageCounts_;
    // The next free y on the current page, in millimetres from the page top.
    double y_ = 0;
    // y_ just below the page header and repeated group headers.
    double contentTop_ = 0;
    // The next detail column in the current row; 0 means no row is open.
    int column_ = 0;
    // The top of the current detail row and the height of its tallest column so far.
    double rowTop_ = 0;
    double rowHeight_ = 0;
};

} // namespace

void TppLaidOutReport::PaintPage(QPainter &painter, int index) const
{
    const TppLaidOutPage &page = pages.at(static_cast<size_t>(index));
    // Converts millimetres to device pixels. For example, a 1200 dpi printer gives about 47.24
    // pixels per millimetre.
    const double sx = painter.device()->logicalDpiX() / MmPerInch;
    const double sy = painter.device()->logicalDpiY() / MmPerInch;
    const auto toDevice = [sx, sy](const QRectF &r) {
        return QRectF(r.left() * sx, r.top() * sy, r.width() * sx, r.height() * sy);
    };
    painter.save();
    // Bars keep hard edges; pictures are not resampled into blur on a printer.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    for (const TppPrimitive &p : page.primitives) {
        const QRectF r = toDevice(p.rect);
        switch (p.kind) {
        case TppPrimitive::Text:
            painter.setFont(p.font);
            painter.setPen(p.pen);
            // Lines were broken during layout, so each text primitive paints as exactly one line.
            painter.drawText(r, p.alignment | Qt::TextSingleLine, p.text);
            break;
        case TppPrimitive::Line:
            // Pens are at least one device pixel wide. For example, a 0.2 mm line is about 9.4 px
            // at 1200 dpi but only 0.76 px at 96 dpi, which is raised to 1.
            painter.setPen(QPen(p.pen, std::max(1.0, p.lineWidth * sx), Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        case TppPrimitive::Rectangle:
            // A transparent or invalid pen colour, or a width of 0, draws no outline; fill-only
            // rectangles take this path.
            painter.setPen(p.pen.isValid() && p.pen.alpha() > 0 && p.lineWidth > 0
                               ? QPen(p.pen, std::max(1.0, p.lineWidth * sx), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)
                               : QPen(Qt::NoPen));
            painter.setBrush(p.brush.isValid() && p.brush.alpha() > 0 ? QBrush(p.brush) : QBrush(Qt::NoBrush));
            painter.drawRect(r);
            break;
        case TppPrimitive::Image:
            painter.drawImage(r, p.image);
            break;
        case TppPrimitive::Bars:
            for (const QRectF &bar : p.bars)
                painter.fillRect(toDevice(bar), p.pen);
            break;
        }
    }
    painter.restore();
}

QImage TppLaidOutReport::PageImage(int index, int dotsPerInch) const
{
    const TppLaidOutPage &page = pages.at(static_cast<size_t>(index));
    // For example, an A4 page at 150 dpi is 210 / 25.4 × 150 ≈ 1240 by 1754 pixels, and never
    // smaller than 1 × 1.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(page.sizeMm.width() / MmPerInch * dotsPerInch))),
                       std::max(1, static_cast<int>(std::lround(page.sizeMm.height() / MmPerInch * dotsPerInch))));
    QImage image(pixels, QImage::Format_RGB32);
    // The resolution is stored in the image, so PaintPage's logicalDpi scale matches dotsPerInch.
    const int dotsPerMeter = static_cast<int>(std::lround(dotsPerInch / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // The page background is white; the primitives carry no page fill of their own.
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, index);
    return image;
}

TppLaidOutReport TppReport::Layout() const
{
    // Each call lays the report out afresh from the dataset's current contents.
    return Layouter(*this).run();
}

} // namespace kv
