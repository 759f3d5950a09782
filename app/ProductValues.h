#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kv {

// The twelve values a host passes for one product, in slot order.
struct ProductValues {
    QString descricao;        // 0
    QString codigo;           // 1
    QStringList adicionais;   // 2, one item per line
    double valor = 0;         // 3
    int32_t larguraGrade = 0; // 4
    QString grupo;            // 5
    QString fornecedor;       // 6
    QString descricaoCor;     // 7
    QString grade;            // 8
    QString refa;             // 9
    QString cor;              // 10
    int32_t larguraCor = 0;   // 11

    // A plausible clothing item, for --demo.
    static ProductValues sample();
};

} // namespace kv
