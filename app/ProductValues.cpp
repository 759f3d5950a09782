/*
 * Builds the fixed sample product that --demo loads, with every slot filled: a 13-digit code, two
 * additional lines, a price, and widths for both Code 128 parts.
 */
#include "ProductValues.h"

namespace kv {

ProductValues ProductValues::sample()
{
    ProductValues p;
    p.descricao = QStringLiteral("Camiseta Gola V Algodão");
    p.codigo = QStringLiteral("7896543210982");
    p.adicionais = {QStringLiteral("100% algodão"), QStringLiteral("Lavar à mão")};
    p.valor = 59.90;
    p.larguraGrade = 3;
    p.grupo = QStringLiteral("Camisetas");
    p.fornecedor = QStringLiteral("Malharia Santa Catarina Ltda");
    p.descricaoCor = QStringLiteral("Azul Marinho");
    p.grade = QStringLiteral("M");
    p.refa = QStringLiteral("CAM-0458");
    p.cor = QStringLiteral("12");
    p.larguraCor = 2;
    return p;
}

} // namespace kv
