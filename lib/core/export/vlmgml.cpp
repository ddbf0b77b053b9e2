/*
 * Parses GML into features of one type, taking the bytes directly, from a local file or from an
 * HTTP GET. The URI overload only obtains the bytes and hands them to the byte overload, which
 * first drops the previous result and then fills the feature map, id map, extent and geometry type
 * in one pass. Elements are matched by local name, so namespace prefixes don't matter. The parser
 * keeps its own depth counter, and code that reads ahead over a whole element has to correct it.
 * Each geometry is copied out as separate GML text and converted by VlmOgcUtils.
 */
#include "vlmgml.h"

#include "vlmapplication.h"
#include "vlmauthmanager.h"
#include "vlmgeometry.h"
#include "vlmogcutils.h"
#include "vlmextentaccumulator_p.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace
{
  //! Reads the reference system named by a GML srsName.
  VlmCoordinateReferenceSystem crsFromSrsName( const QString &name )
  {
    if ( name.isEmpty() )
      return VlmCoordinateReferenceSystem();
    QString code = name;
    // urn:ogc:def:crs:EPSG::4326, http://www.opengis.net/gml/srs/epsg.xml#4326, EPSG:4326
    const QRegularExpressionMatch m = QRegularExpression( QStringLiteral( "EPSG\\D*(\\d+)$" ), QRegularExpression::CaseInsensitiveOption ).match( name );
    // The non-digits after EPSG are skipped and the digits at the very end are captured, so
    // "urn:ogc:def:crs:EPSG::4326" becomes "EPSG:4326". A name that doesn't match is passed on
    // unchanged.
    if ( m.hasMatch() )
      code = QStringLiteral( "EPSG:%1" ).arg( m.captured( 1 ) );
    return VlmCoordinateReferenceSystem( code );
  }

  //! Copies the current element of \a reader with its subtree into a text of its own.
  QString copyElement( QXmlStreamReader &reader )
  {
    QString out;
    QXmlStreamWriter w( &out );
    int depth = 0;
    do
    {
      switch ( reader.tokenType() )
      {
        case QXmlStreamReader::StartElement:
        {
          ++depth;
          w.writeStartElement( reader.qualifiedName().toString() );
          if ( depth == 1 )
          {
            // Keep the namespace declarations in scope so that prefixes stay meaningful.
            for ( const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations() )
              w.writeNamespace( ns.namespaceUri().toString(), ns.prefix().toString() );
            if ( reader.qualifiedName().startsWith( QLatin1String( "gml:" ) ) )
              w.writeAttribute( QStringLiteral( "xmlns:gml" ), reader.namespaceUri().toString() );
          }
          for ( const QXmlStreamAttribute &a : reader.attributes() )
            w.writeAttribute( a.qualifiedName().toString(), a.value().toString() );
          break;
        }
        case QXmlStreamReader::EndElement:
          w.writeEndElement();
          --depth;
          break;
        case QXmlStreamReader::Characters:
          w.writeCharacters( reader.text().toString() );
          break;
        default:
          break;
      }
      // Stops before another readNext(), so the reader is left on the end tag of the copied
      // element. The geometry branch of getFeatures() relies on this when it goes on to look for
      // the end of the enclosing property.
      if ( depth == 0 )
        break;
      reader.readNext();
    }
    while ( !reader.atEnd() );
    return out;
  }
}

// Both names lose their prefix here ("ns:road" becomes "road") because the parser compares them
// with QXmlStreamReader::name(), which has no prefix either.
VlmGml::VlmGml( const QString &typeName, const QString &geometryAttribute, const VlmFields &fields )
  : mTypeName( typeName.section( ':', -1 ) )
  , mGeometryAttribute( geometryAttribute.section( ':', -1 ) )
  , mFields( fields )
{
}

VlmGml::~VlmGml()
{
  clear();
}

// Pointers obtained earlier through featuresMap() are dead after this. Since getFeatures() calls
// it too, a caller must finish with the old features before starting the next read.
void VlmGml::clear()
{
  // The reader owns the features it parsed.
  qDeleteAll( mFeatures );
  mFeatures.clear();
  mIdMap.clear();
}

VlmCoordinateReferenceSystem VlmGml::crs() const
{
  return mCrs;
}

int VlmGml::getFeatures( const QByteArray &data, VlmWkbTypes::Type *wkbType, VlmRectangle *extent )
{
  clear();
  mExtent = VlmRectangle();
  mWkbType = VlmWkbTypes::Unknown;
  QXmlStreamReader reader( data );
  VlmFeatureId nextId = 0;
  // Owns the feature while it is being built, so one that is cut off by the end of the data or an
  // XML error is freed on return. It also serves as the "inside a feature" flag.
  std::unique_ptr<VlmFeature> current;
  int featureDepth = -1;
  int depth = 0;
  VlmExtentAccumulator featuresExtent;
  const int total = data.size();
  emit totalStepsUpdate( total );

  while ( !reader.atEnd() )
  {
    reader.readNext();
    if ( reader.isStartElement() )
    {
      ++depth;
      const QString name = reader.name().toString();
      // Only looked for outside a feature; an element of the same name within the current one is
      // treated as ordinary content.
      if ( !current && name == mTypeName )
      {
        current.reset( new VlmFeature( mFields, nextId ) );
        current->setValid( true );
        // Properties are the elements exactly one level deeper. With collection 1, member 2 and
        // feature 3, the properties sit at depth 4, and the end tag met at depth 3 closes the
        // feature.
        featureDepth = depth;
        QString gmlId;
        for ( const QXmlStreamAttribute &a : reader.attributes() )
          if ( a.name() == QLatin1String( "id" ) || a.name() == QLatin1String( "fid" ) )
            gmlId = a.value().toString();
        mIdMap.insert( nextId, gmlId );
        continue;
      }
      if ( current && depth == featureDepth + 1 )
      {
        if ( name == mGeometryAttribute )
        {
          // The geometry element inside the property.
          while ( !reader.atEnd() && !reader.isEndElement() )
          {
            reader.readNext();
            if ( reader.isStartElement() )
            {
              const QString srs = reader.attributes().value( QStringLiteral( "srsName" ) ).toString();
              // The first srsName that yields a valid system settles it; once mCrs is valid, later
              // ones are not looked at. Only the outermost geometry element is asked for the
              // attribute.
              if ( !mCrs.isValid() && !srs.isEmpty() )
                mCrs = crsFromSrsName( srs );
              const QString gml = copyElement( reader );
              VlmGeometry g = VlmOgcUtils::geometryFromGML( gml );
              // Text that gives no geometry leaves the feature without one, but the feature and
              // its attributes are still kept.
              if ( !g.isNull() )
              {
                current->setGeometry( g );
                // The first geometry that could be read decides the type reported for the whole
                // data set.
                if ( mWkbType == VlmWkbTypes::Unknown )
                  mWkbType = g.wkbType();
                featuresExtent.addGeometry( g );
              }
              break;
            }
          }
          // Finish the property element.
          while ( !reader.atEnd() && !( reader.isEndElement() && reader.name() == name ) )
            reader.readNext();
          // The end tag was consumed here and the main loop will step past it, so its decrement
          // has to be made by hand. Otherwise depth would stay one too high and the feature's end
          // would never be recognised.
          --depth;
          continue;
        }
        const int idx = mFields.indexFromName( name );
        // Reads up to the property's end tag, including the text of nested elements, which is why
        // depth is lowered right after. This also happens for unknown fields, as their content
        // must be skipped.
        const QString text = reader.readElementText( QXmlStreamReader::IncludeChildElements );
        --depth;
        if ( idx >= 0 )
        {
          QVariant v( text );
          // Text that doesn't fit the field type becomes a null value of that type, so the
          // attribute keeps its declared type.
          if ( !mFields.at( idx ).convertCompatible( v ) )
            v = QVariant( mFields.at( idx ).type() );
          current->setAttribute( idx, v );
        }
        continue;
      }
    }
    else if ( reader.isEndElement() )
    {
      if ( current && depth == featureDepth )
      {
        // Ownership passes to the map, and release() leaves current empty so that the next feature
        // element can start.
        mFeatures.insert( nextId, current.release() );
        ++nextId;
        featureDepth = -1;
        emit dataReadProgress( static_cast<int>( reader.characterOffset() ) );
        emit dataProgressAndSteps( static_cast<int>( reader.characterOffset() ), total );
      }
      --depth;
    }
  }
  mExtent = featuresExtent.extent();
  if ( wkbType )
    *wkbType = mWkbType;
  if ( extent )
    *extent = mExtent;
  if ( reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError )
    return 1;
  if ( reader.hasError() )
    return 1;
  return 0;
}

int VlmGml::getFeatures( const QString &uri, VlmWkbTypes::Type *wkbType, VlmRectangle *extent, const QString &userName,
                         const QString &password, const QString &authcfg )
{
  const QUrl url( uri );
  // A string without a scheme, such as a plain path, is opened as a file just like a file URL.
  if ( url.isLocalFile() || url.scheme().isEmpty() )
  {
    QFile f( url.isLocalFile() ? url.toLocalFile() : uri );
    if ( !f.open( QIODevice::ReadOnly ) )
      return 1;
    return getFeatures( f.readAll(), wkbType, extent );
  }

  QNetworkAccessManager nam;
  QUrl target = url;
  QByteArray data;
  bool ok = false;
  // At most five requests are made. If the fifth still answers with a redirect, ok stays false and
  // the call fails.
  for ( int redirects = 0; redirects < 5; ++redirects )
  {
    QNetworkRequest request( target );
    // Qt must not follow redirects by itself: every hop has to come back to this loop, where it is
    // decided anew whether credentials are attached.
    request.setAttribute( QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy );
    // The credentials go to the URL that was given (and redirects on the same origin) only.
    const bool sameOrigin = target.scheme() == url.scheme() && target.host() == url.host() && target.port() == url.port();
    // Each hop is compared with the given URL, not with the previous hop. port() is -1 when the
    // URL names none, so an explicit 443 and an omitted port count as different origins.
    if ( sameOrigin )
    {
      if ( !userName.isEmpty() || !password.isEmpty() )
        request.setRawHeader( "Authorization", "Basic " + QStringLiteral( "%1:%2" ).arg( userName, password ).toUtf8().toBase64() );
      if ( !authcfg.isEmpty() && VlmApplication::authManager() )
        VlmApplication::authManager()->updateNetworkRequest( request, authcfg );
    }
    QNetworkReply *reply = nam.get( request );
    QEventLoop loop;
    connect( reply, &QNetworkReply::finished, &loop, &QEventLoop::quit );
    connect( reply, &QNetworkReply::downloadProgress, this, [this]( qint64 received, qint64 total ) {
      emit dataReadProgress( static_cast<int>( received ) );
      // Qt reports a total of -1 while the length is unknown; then only the received bytes are
      // signalled.
      if ( total > 0 )
      {
        emit totalStepsUpdate( static_cast<int>( total ) );
        emit dataProgressAndSteps( static_cast<int>( received ), static_cast<int>( total ) );
      }
    } );
    // Blocks the caller until the reply has finished, but events are still handled meanwhile, so
    // other slots may run during this call.
    loop.exec();
    const QVariant redirect = reply->attribute( QNetworkRequest::RedirectionTargetAttribute );
    if ( redirect.isValid() )
    {
      // A redirect target may be relative, so it is resolved against the URL just requested.
      target = target.resolved( redirect.toUrl() );
      reply->deleteLater();
      continue;
    }
    ok = reply->error() == QNetworkReply::NoError;
    data = reply->readAll();
    reply->deleteLater();
    break;
  }
  if ( !ok )
  {
    // After a failed download the features of an earlier read are dropped as well, so they can't
    // be taken for the new result.
    clear();
    return 1;
  }
  return getFeatures( data, wkbType, extent );
}
