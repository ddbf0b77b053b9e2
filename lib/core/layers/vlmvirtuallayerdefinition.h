#ifndef VLMVIRTUALLAYERDEFINITION_H
#define VLMVIRTUALLAYERDEFINITION_H

#include "velm_core.h"
#include "vlmfields.h"
#include "vlmwkbtypes.h"

#include <QList>
#include <QString>
#include <QUrl>

/**
 * The definition of a virtual layer: a vector layer whose features are the result of an SQL
 * query over other layers (its source layers, live layers referenced by id or layers given by
 * provider key and source), with the column of unique identifiers, the geometry column with its
 * type and SRID, the fields, an optional file path and the lazy-loading mode. It converts to
 * and from the URL that the "virtual" provider reads.
 *
 * URL items (each optional, lists repeated; every part percent-encoded):
 * "layer_ref=layer_id[:name]", "layer=provider:source[:name[:encoding]]",
 * "geometry=column_name[:type:srid]" (type as a WKB type code or name), "uid=column_name",
 * "nogeometry", "query=sql", "field=column_name:[int|real|text]" and "lazy".
 */
class VELM_CORE_EXPORT VlmVirtualLayerDefinition
{
  public:
    //! One source layer: a live layer (by reference) or everything needed to load one.
    class VELM_CORE_EXPORT SourceLayer
    {
      public:
        //! A live layer reference.
        SourceLayer( const QString &name, const QString &ref ) : mName( name ), mRef( ref ) {}
        //! A layer to load with \a provider from \a source.
        SourceLayer( const QString &name, const QString &source, const QString &provider, const QString &encoding )
          : mName( name ), mSource( source ), mProvider( provider ), mEncoding( encoding ) {}

        //! Whether it is a live layer.
        bool isReferenced() const { return !mRef.isEmpty(); }
        //! The id of the live layer.
        QString reference() const { return mRef; }
        //! The name of the layer in the query.
        QString name() const { return mName; }
        //! The provider key.
        QString provider() const { return mProvider; }
        //! The source URL used by the provider to build the layer.
        QString source() const { return mSource; }
        //! The optional encoding for the provider.
        QString encoding() const { return mEncoding; }

      private:
        QString mName;
        QString mSource;
        QString mProvider;
        QString mRef;
        QString mEncoding;
    };

    //! A definition with an optional file path.
    explicit VlmVirtualLayerDefinition( const QString &filePath = QString() );

    //! A definition read from \a url; items that cannot be read are skipped.
    static VlmVirtualLayerDefinition fromUrl( const QUrl &url );
    //! The definition as a URL.
    QUrl toUrl() const;
    //! The definition as the data source text of the virtual layer provider.
    QString toString() const;

    //! Appends a live layer source.
    void addSource( const QString &name, const QString &ref );
    //! Appends a source given by provider and source.
    void addSource( const QString &name, const QString &source, const QString &provider, const QString &encoding = QString() );

    typedef QList<VlmVirtualLayerDefinition::SourceLayer> SourceLayers;
    const VlmVirtualLayerDefinition::SourceLayers &sourceLayers() const { return mSourceLayers; }

    QString query() const { return mQuery; }
    void setQuery( const QString &query ) { mQuery = query; }
    QString filePath() const { return mFilePath; }
    void setFilePath( const QString &filePath ) { mFilePath = filePath; }
    QString uid() const { return mUid; }
    void setUid( const QString &uid ) { mUid = uid; }
    void setLazy( bool lazy ) { mLazy = lazy; }
    bool isLazy() const { return mLazy; }
    QString geometryField() const { return mGeometryField; }
    void setGeometryField( const QString &geometryField ) { mGeometryField = geometryField; }
    VlmWkbTypes::Type geometryWkbType() const { return mGeometryWkbType; }
    void setGeometryWkbType( VlmWkbTypes::Type t ) { mGeometryWkbType = t; }
    long long geometrySrid() const { return mGeometrySrid; }
    void setGeometrySrid( long long srid ) { mGeometrySrid = srid; }
    VlmFields fields() const { return mFields; }
    void setFields( const VlmFields &fields ) { mFields = fields; }

    //! Whether a source layer of that name is part of the definition.
    bool hasSourceLayer( const QString &name ) const;
    //! Whether the definition has live layer references.
    bool hasReferencedLayers() const;
    //! Whether the geometry type is defined (neither Unknown nor NoGeometry).
    bool hasDefinedGeometry() const
    {
      return geometryWkbType() != VlmWkbTypes::NoGeometry && geometryWkbType() != VlmWkbTypes::Unknown;
    }

  private:
    SourceLayers mSourceLayers;
    QString mQuery;
    QString mUid;
    QString mGeometryField;
    QString mFilePath;
    VlmFields mFields;
    bool mLazy = false;
    VlmWkbTypes::Type mGeometryWkbType = VlmWkbTypes::Unknown;
    long long mGeometrySrid = 0;
};

#endif // VLMVIRTUALLAYERDEFINITION_H
