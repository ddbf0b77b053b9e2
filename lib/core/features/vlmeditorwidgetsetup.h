#ifndef VLMEDITORWIDGETSETUP_H
#define VLMEDITORWIDGETSETUP_H

#include "velm_core.h"

#include <QString>
#include <QVariantMap>

/**
 * The editor widget that forms use for a field: its type name and its configuration.
 */
class VELM_CORE_EXPORT VlmEditorWidgetSetup
{
  public:
    VlmEditorWidgetSetup() = default;
    VlmEditorWidgetSetup( const QString &type, const QVariantMap &config )
      : mType( type ), mConfig( config ) {}

    QString type() const { return mType; }
    QVariantMap config() const { return mConfig; }
    //! True when no widget type is set.
    bool isNull() const { return mType.isEmpty(); }

    bool operator==( const VlmEditorWidgetSetup &other ) const
    {
      return mType == other.mType && mConfig == other.mConfig;
    }
    bool operator!=( const VlmEditorWidgetSetup &other ) const { return !( *this == other ); }

  private:
    QString mType;
    QVariantMap mConfig;
};

#endif // VLMEDITORWIDGETSETUP_H
