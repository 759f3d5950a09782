#pragma once

#include <QString>

namespace kv {

// The first run on a machine finds no configuration of the product family: the label dialog's
// path manager would report every missing file and folder in turn. When the family's
// configuration file does not exist yet, this writes it, a company file with one company and
// that company's folders, and returns the configuration file's path; otherwise it touches
// nothing and returns an empty text. Throws EInOutError when a file cannot be written.
QString ensureFamilyConfiguration();

} // namespace kv
