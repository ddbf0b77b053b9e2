#ifndef VLMFIELDFORMATTERREGISTRY_H
#define VLMFIELDFORMATTERREGISTRY_H

#include "velm_core.h"

#include <QObject>

//! The application-wide registry of field formatters.
class VELM_CORE_EXPORT VlmFieldFormatterRegistry : public QObject
{
    Q_OBJECT

  public:
    explicit VlmFieldFormatterRegistry( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmFieldFormatterRegistry )
};

#endif // VLMFIELDFORMATTERREGISTRY_H
