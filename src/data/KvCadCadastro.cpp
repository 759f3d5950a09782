#include "data/KvCadCadastro.h"

namespace kv {

TKvCalcField::TKvCalcField(QObject *owner) : TStringField(owner)
{
    setFieldKind(fkCalculated);
}

void TKvCalcField::ApplyNames()
{
    setFieldName(QStringLiteral("Calc") + campo_ + u'_' + campoExibicao_);
    setObjectName(QStringLiteral("Calc") + campo_ + u'_' + campoOrigem_);
}

} // namespace kv
