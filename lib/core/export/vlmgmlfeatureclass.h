#ifndef VLMGMLFEATURECLASS_H
#define VLMGMLFEATURECLASS_H

#include "velm_core.h"
#include "vlmfield.h"

#include <QList>
#include <QStringList>

//! Description of a feature class in GML.
class VELM_CORE_EXPORT VlmGmlFeatureClass
{
  public:
    VlmGmlFeatureClass() = default;
    //! A class named \a name at the dot-separated \a path.
    VlmGmlFeatureClass( const QString &name, const QString &path );

    //! The index of the field \a name; -1 when the class has none.
    int fieldIndex( const QString &name );

    QList<VlmField> &fields() { return mFields; }
    QString path() const { return mPath; }
    QStringList &geometryAttributes() { return mGeometryAttributes; }

  private:
    QString mName;
    QString mPath;
    QList<VlmField> mFields;
    QStringList mGeometryAttributes;
};

#endif // VLMGMLFEATURECLASS_H
