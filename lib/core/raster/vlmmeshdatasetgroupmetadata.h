#ifndef VLMMESHDATASETGROUPMETADATA_H
#define VLMMESHDATASETGROUPMETADATA_H

#include "velm_core.h"

#include <QMap>
#include <QString>

/**
 * Describes one dataset group of a mesh: its name, whether it holds scalars or vectors, whether
 * its values lie on vertices or on faces, and free-form options of the provider.
 * The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshDatasetGroupMetadata
{
  public:
    enum DataType
    {
      DataOnFaces = 0,
      DataOnVertices = 1
    };

    VlmMeshDatasetGroupMetadata() = default;
    VlmMeshDatasetGroupMetadata( const QString &name, bool isScalar, bool isOnVertices, const QMap<QString, QString> &extraOptions )
      : mName( name ), mIsScalar( isScalar ), mIsOnVertices( isOnVertices ), mExtraOptions( extraOptions ) {}

    QString name() const { return mName; }
    QMap<QString, QString> extraOptions() const { return mExtraOptions; }
    bool isVector() const { return !mIsScalar; }
    bool isScalar() const { return mIsScalar; }
    DataType dataType() const { return mIsOnVertices ? DataOnVertices : DataOnFaces; }

  private:
    QString mName;
    bool mIsScalar = false;
    bool mIsOnVertices = false;
    QMap<QString, QString> mExtraOptions;
};

#endif // VLMMESHDATASETGROUPMETADATA_H
