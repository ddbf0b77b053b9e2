#ifndef VLMMIMEDATAUTILS_H
#define VLMMIMEDATAUTILS_H

#include "velm_core.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QMimeData;
class VlmLayerTreeNode;
class VlmVectorLayer;
class VlmRasterLayer;
class VlmMeshLayer;

/**
 * Encoding of layer URIs in drag-and-drop data. Each dragged browser item travels as one
 * record (kind, provider key, name, source string and two lists) in a list stored under the
 * MIME type "application/x-vnd.velm.uri-list".
 */
class VELM_CORE_EXPORT VlmMimeDataUtils
{
  public:
    struct VELM_CORE_EXPORT Uri
    {
      //! Constructs invalid URI
      Uri() = default;
      //! Constructs URI from encoded data
      explicit Uri( const QString &encData );

      //! True when the record names a kind of layer.
      bool isValid() const { return !layerType.isEmpty(); }

      //! The encoded record, the text that Uri( encData ) reads.
      QString data() const;

      /**
       * Opens the vector layer the record names. Only the records of kind "vector" whose
       * provider is a registered vector provider are opened; \a owner is true when the caller
       * owns the returned layer. On failure \a error holds the reason; an opened layer whose
       * source is broken is returned invalid, with the reason in its error.
       */
      VlmVectorLayer *vectorLayer( bool &owner, QString &error ) const;
      //! As vectorLayer() for raster records.
      VlmRasterLayer *rasterLayer( bool &owner, QString &error ) const;
      //! As vectorLayer() for mesh records.
      VlmMeshLayer *meshLayer( bool &owner, QString &error ) const;

      QString layerType;
      QString providerKey;
      QString name;
      QString uri;
      QStringList supportedCrs;
      QStringList supportedFormats;
    };
    typedef QList<VlmMimeDataUtils::Uri> UriList;

    //! The MIME type of an encoded URI list.
    static QString uriListMimeType();

    //! Encodes a URI list to a new QMimeData object.
    static QMimeData *encodeUriList( const UriList &layers );
    static bool isUriList( const QMimeData *data );
    static UriList decodeUriList( const QMimeData *data );
    //! The encoded URI list of the layers of the given layer tree nodes (and their descendants).
    static QByteArray layerTreeNodesToUriList( const QList<VlmLayerTreeNode *> &nodes );
};

#endif // VLMMIMEDATAUTILS_H
