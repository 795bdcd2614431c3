#pragma once
// A read-only stream over one resource of an opened library: it reads the resource's bytes
// once into its own copy, so it stays valid whatever happens to the library.

#include <QByteArray>
#include <QString>

#include "resource_library.h"

class TResourceStream {
 public:
  // Throws EResNotFound when the module has no resource of that type and name, and
  // EInvalidGraphic when it is larger than any picture (nothing of it is read then).
  TResourceStream(TModule_handle module, const QString& name, const QString& type);

  const QByteArray& Data() const { return data_; }

 private:
  QByteArray data_;
};
