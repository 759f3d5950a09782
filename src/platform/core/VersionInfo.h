#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// One language and code page of a file's string blocks.
struct VersionTranslation {
    uint16_t language = 0;
    uint16_t codePage = 0;
    // The block's name: language and code page as four upper-case hexadecimal digits each.
    QString blockName() const;
    bool operator==(const VersionTranslation &) const = default;
};

// The fixed block: numeric versions (major, minor, release, build) and the file flags.
struct FixedVersionInfo {
    std::array<uint16_t, 4> fileVersion{};
    std::array<uint16_t, 4> productVersion{};
    uint32_t fileFlags = 0;
};

// The version information of one of our binaries, kept in their ".kv_version" ELF section (the
// layout is described in cmake/VersionInfo.cmake, which writes it). Any other file has none.
// The parsers take untrusted bytes: they check every offset and never read outside the buffer.
class VersionInfo {
public:
    enum class State {
        None,      // no version information: not an ELF file, no section, unreadable file
        Malformed, // the section is there but its text is not version information
        Valid,
    };

    VersionInfo() = default;

    // Reads the file (mapped, not copied).
    static VersionInfo fromFile(const QString &path);
    // Reads an ELF image held in memory.
    static VersionInfo fromElfImage(QByteArrayView image);
    // Reads the content of a ".kv_version" section.
    static VersionInfo fromSectionText(QByteArrayView text);

    // The content of the named section of an ELF image (32 or 64 bit, either byte order), or
    // nothing when the image is no ELF file, lacks the section or describes it out of bounds.
    static std::optional<QByteArrayView> findElfSection(QByteArrayView image, QByteArrayView name);

    State state() const { return state_; }
    bool hasVersionInfo() const { return state_ != State::None; }
    bool isValid() const { return state_ == State::Valid; }

    const QList<VersionTranslation> &translations() const { return translations_; }
    // Nothing when the file has no fixed block (or an incomplete one).
    const std::optional<FixedVersionInfo> &fixedInfo() const { return fixed_; }
    // A string item of a block ("041604E4"); block and key are compared without regard to case.
    // Nothing when the block or the key is missing.
    std::optional<QString> stringItem(const QString &block, const QString &key) const;

private:
    struct Block {
        QString name;
        QList<std::pair<QString, QString>> items;
    };

    State state_ = State::None;
    QList<VersionTranslation> translations_;
    std::optional<FixedVersionInfo> fixed_;
    QList<Block> blocks_;
};

// The file of the shared object or program that holds `address`; empty when none does.
QString ModuleContaining(const void *address);

} // namespace kv
