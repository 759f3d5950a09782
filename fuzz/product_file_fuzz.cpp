// Reads any bytes as the host program's product file (--product). A file it accepts gives a
// product with a finite price, whose parameter block the library reads back slot by slot as
// the program meant it.
#include "HostOptions.h"
#include "ParamBlockBuilder.h"

#include "platform/core/ParamBlock.h"
#include "platform/core/TextCodec.h"
#include "platform/core/Variant.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "product_file_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/product_file_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/product_file_fuzz-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("produto.ini"));
    {
        QFile f(path);
        check(f.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the input");
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }

    kv::ProductValues product;
    try {
        kv::readProductFile(path, product);
    } catch (const kv::HostOptionError &) {
        return 0;
    }
    check(std::isfinite(product.valor), "a price that is not finite was taken");

    // The library reads a block's texts as UTF-8, where a leading byte-order mark is no character.
    const auto sent = [](const QString &text) { return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text; };
    const kv::ParamBlockBuilder block = kv::ParamBlockBuilder::forProduct(product);
    const std::vector<kv::Variant> slot = kv::readParamBlock(block.elements(), KV_PARAM_SLOTS);
    check(slot[0].toText() == sent(product.descricao), "slot 0");
    check(slot[1].toText() == sent(product.codigo), "slot 1");
    check(slot[2].toText() == sent(kv::linesText(product.adicionais)), "slot 2");
    check(slot[3].toFloat() == product.valor, "slot 3");
    check(slot[4].toInt32() == product.larguraGrade, "slot 4");
    check(slot[5].toText() == sent(product.grupo), "slot 5");
    check(slot[6].toText() == sent(product.fornecedor), "slot 6");
    check(slot[7].toText() == sent(product.descricaoCor), "slot 7");
    check(slot[8].toText() == sent(product.grade), "slot 8");
    check(slot[9].toText() == sent(product.refa), "slot 9");
    check(slot[10].toText() == sent(product.cor), "slot 10");
    check(slot[11].toInt32() == product.larguraCor, "slot 11");
    return 0;
}
