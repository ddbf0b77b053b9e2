#ifndef VLMGMLSCHEMA_H
#define VLMGMLSCHEMA_H

#include "velm_core.h"
#include "vlmerror.h"
#include "vlmfield.h"
#include "vlmgmlfeatureclass.h"

#include <QMap>
#include <QObject>

/**
 * Reads the feature classes of GML data from an XML schema document, or guesses them from GML
 * data (GetFeatureInfo responses of map servers) where no schema exists.
 */
class VELM_CORE_EXPORT VlmGmlSchema : public QObject
{
    Q_OBJECT

  public:
    VlmGmlSchema() = default;

    //! Reads the feature classes from an XSD document.
    bool parseXSD( const QByteArray &xml );
    //! Guesses the feature classes from GML data; true on success.
    bool guessSchema( const QByteArray &data );

    //! The dot-separated paths of the feature classes found.
    QStringList typeNames() const;
    QList<VlmField> fields( const QString &typeName );
    QStringList geometryAttributes( const QString &typeName );
    //! The error of a failed parseXSD() or guessSchema().
    VlmError error() const { return mError; }

  private:
    QMap<QString, VlmGmlFeatureClass> mFeatureClassMap;
    VlmError mError;
};

#endif // VLMGMLSCHEMA_H
