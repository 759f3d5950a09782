#pragma once

#include "platform/core/Component.h"
#include "shared/KvPathManager.h"

#include <QString>

// The path manager "Dir" of a customisable form of the family: it runs the configured chain of the
// test's Windows directory (see CompanyChain.h) and checks no versions.
inline kv::TKvPathManager *AddFamilyPathManager(kv::TForm &form)
{
    auto *paths = form.create<kv::TKvPathManager>(QStringLiteral("Dir"));
    paths->setVerificarVersao(false);
    paths->setApName(QStringLiteral("Kv_Tovo"));
    return paths;
}
