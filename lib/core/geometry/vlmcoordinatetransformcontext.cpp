/*
 * Keeps which datum transform ids apply between two reference systems, in a map keyed by the
 * ordered pair of their authority ids. calculateDatumTransforms() answers for either direction,
 * falling back to the entry stored for the opposite one, and hasTransform() builds on it. Ids are
 * integers in memory, with -1 for none, but are written as text: idText() and idOf() convert
 * between the two for the XML and settings methods. The map sits in implicitly shared data, so
 * copies are cheap and a change detaches the changed object from its copies.
 */
#include "vlmcoordinatetransformcontext.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmmessagelog.h"

#include <QDomDocument>
#include <QSettings>

// The implicitly shared payload. It is defined here and only forward-declared in the header, which
// is why the destructor, copy constructor and assignment are defaulted in this file, where
// QSharedDataPointer sees the complete type.
class VlmCoordinateTransformContextPrivate : public QSharedData
{
  public:
    // An id of -1 means that no transform is set for that side. The value -2 from idOf() must not
    // be stored, since hasTransform() would take it for a real transform.
    QMap<QPair<QString, QString>, VlmDatumTransform::TransformPair> transforms;
};

namespace
{
  QString idText( int id )
  {
    // A negative id becomes empty text, which idOf() reads back as -1.
    if ( id < 0 )
      return QString();
    return VlmDatumTransform::datumTransformAuthId( id );
  }

  // -1 for none, -2 when the operation is unknown here
  int idOf( const QString &text )
  {
    if ( text.isEmpty() )
      return -1;
    // Empty text stands for none, while text that the lookup does not know gives -2, so that
    // readXml() can report it instead of dropping it silently.
    const int id = VlmDatumTransform::projStringToDatumTransformId( text );
    return id < 0 ? -2 : id;
  }
}

VlmCoordinateTransformContext::VlmCoordinateTransformContext()
  : d( new VlmCoordinateTransformContextPrivate() )
{
}

VlmCoordinateTransformContext::~VlmCoordinateTransformContext() = default;
VlmCoordinateTransformContext::VlmCoordinateTransformContext( const VlmCoordinateTransformContext &rhs ) = default;
VlmCoordinateTransformContext &VlmCoordinateTransformContext::operator=( const VlmCoordinateTransformContext &rhs ) = default;

bool VlmCoordinateTransformContext::operator==( const VlmCoordinateTransformContext &rhs ) const
{
  // Copies that still share their data compare equal by pointer, which spares the map comparison.
  return d == rhs.d || d->transforms == rhs.d->transforms;
}

void VlmCoordinateTransformContext::clear()
{
  d->transforms.clear();
}

QMap<QPair<QString, QString>, VlmDatumTransform::TransformPair> VlmCoordinateTransformContext::sourceDestinationDatumTransforms() const
{
  return d->transforms;
}

// Stores or replaces the entry for exactly this direction. Systems without an authority id are
// refused as well, since the id is the key and all of them would share an empty one.
bool VlmCoordinateTransformContext::addSourceDestinationDatumTransform( const VlmCoordinateReferenceSystem &sourceCrs, const VlmCoordinateReferenceSystem &destinationCrs,
    int sourceTransformId, int destinationTransformId )
{
  if ( !sourceCrs.isValid() || !destinationCrs.isValid() || sourceCrs.authid().isEmpty() || destinationCrs.authid().isEmpty() )
    return false;
  // a datum transform that cannot run here is refused, not stored to be silently replaced
  for ( const int id : { sourceTransformId, destinationTransformId } )
  {
    QString error;
    if ( id >= 0 && !VlmDatumTransform::isAvailable( id, &error ) )
    {
      VlmMessageLog::logMessage( error, QObject::tr( "Datum transforms" ), Velm::Warning );
      return false;
    }
  }
  d->transforms.insert( qMakePair( sourceCrs.authid(), destinationCrs.authid() ), VlmDatumTransform::TransformPair( sourceTransformId, destinationTransformId ) );
  return true;
}

// Removes the entry of this direction only. One stored for the opposite direction stays, and
// calculateDatumTransforms() still uses it, swapped.
void VlmCoordinateTransformContext::removeSourceDestinationDatumTransform( const VlmCoordinateReferenceSystem &sourceCrs, const VlmCoordinateReferenceSystem &destinationCrs )
{
  d->transforms.remove( qMakePair( sourceCrs.authid(), destinationCrs.authid() ) );
}

bool VlmCoordinateTransformContext::hasTransform( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination ) const
{
  const VlmDatumTransform::TransformPair t = calculateDatumTransforms( source, destination );
  // A pair stored as (-1, -1) counts as no transform, just like a missing one.
  return t.sourceTransformId != -1 || t.destinationTransformId != -1;
}

// An entry in the asked direction wins over one for the opposite direction. With only (A, B)
// stored as (5, -1), asking for B to A gives (-1, 5).
VlmDatumTransform::TransformPair VlmCoordinateTransformContext::calculateDatumTransforms( const VlmCoordinateReferenceSystem &source, const VlmCoordinateReferenceSystem &destination ) const
{
  const QString srcKey = source.authid();
  const QString destKey = destination.authid();
  auto it = d->transforms.constFind( qMakePair( srcKey, destKey ) );
  if ( it != d->transforms.constEnd() )
    return it.value();
  // the stored transforms of the opposite direction, swapped
  it = d->transforms.constFind( qMakePair( destKey, srcKey ) );
  if ( it != d->transforms.constEnd() )
    return VlmDatumTransform::TransformPair( it.value().destinationTransformId, it.value().sourceTransformId );
  return VlmDatumTransform::TransformPair( -1, -1 );
}

// Replaces the context by the stored one. It returns false both when no context element is found
// and when some transform is unknown or unusable; in the second case all entries are still loaded,
// so a caller must look at missingTransforms to tell them apart.
bool VlmCoordinateTransformContext::readXml( const QDomElement &element, const VlmReadWriteContext &, QStringList &missingTransforms )
{
  d.detach();
  // Cleared before the element is looked for, so a document without one leaves an empty context,
  // not the previous one.
  d->transforms.clear();
  // the "transformContext" element under the given one, or the given one itself; projects of
  // earlier versions wrote the context's element inside a second one of the same name
  QDomElement contextElem = element.firstChildElement( QStringLiteral( "transformContext" ) );
  if ( contextElem.isNull() && element.tagName() == QLatin1String( "transformContext" ) )
    contextElem = element;
  if ( contextElem.isNull() )
    return false;

  bool result = true;
  for ( QDomElement e = contextElem.firstChildElement( QStringLiteral( "srcDest" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "srcDest" ) ) )
  {
    const QString key1 = e.attribute( QStringLiteral( "source" ) );
    const QString key2 = e.attribute( QStringLiteral( "dest" ) );
    const QString sourceTransform = e.attribute( QStringLiteral( "sourceTransform" ) );
    const QString destTransform = e.attribute( QStringLiteral( "destTransform" ) );
    int sourceId = idOf( sourceTransform );
    int destId = idOf( destTransform );
    // known here but not usable (its grid is not installed): kept as the user chose it, and
    // reported with the missing ones
    for ( const int id : { sourceId, destId } )
    {
      QString error;
      if ( id >= 0 && !VlmDatumTransform::isAvailable( id, &error ) )
      {
        missingTransforms << VlmDatumTransform::datumTransformAuthId( id );
        VlmMessageLog::logMessage( error, QObject::tr( "Datum transforms" ), Velm::Warning );
        result = false;
      }
    }
    // An unknown source transform next to an empty destination one comes in as (-2, -1): its text
    // is reported, the pair is stored as (-1, -1) and the result turns false.
    if ( sourceId == -2 )
    {
      missingTransforms << sourceTransform;
      sourceId = -1;
      result = false;
    }
    if ( destId == -2 )
    {
      missingTransforms << destTransform;
      destId = -1;
      result = false;
    }
    d->transforms.insert( qMakePair( key1, key2 ), VlmDatumTransform::TransformPair( sourceId, destId ) );
  }
  return result;
}

void VlmCoordinateTransformContext::writeXml( QDomElement &element, const VlmReadWriteContext & ) const
{
  QDomDocument doc = element.ownerDocument();
  QDomElement contextElem = doc.createElement( QStringLiteral( "transformContext" ) );
  for ( auto it = d->transforms.constBegin(); it != d->transforms.constEnd(); ++it )
  {
    QDomElement transformElem = doc.createElement( QStringLiteral( "srcDest" ) );
    transformElem.setAttribute( QStringLiteral( "source" ), it.key().first );
    transformElem.setAttribute( QStringLiteral( "dest" ), it.key().second );
    transformElem.setAttribute( QStringLiteral( "sourceTransform" ), idText( it.value().sourceTransformId ) );
    transformElem.setAttribute( QStringLiteral( "destTransform" ), idText( it.value().destinationTransformId ) );
    contextElem.appendChild( transformElem );
  }
  element.appendChild( contextElem );
}

void VlmCoordinateTransformContext::readSettings()
{
  d.detach();
  d->transforms.clear();
  QSettings settings;
  settings.beginGroup( QStringLiteral( "Projections" ) );
  const QStringList keys = settings.childKeys();
  for ( const QString &key : keys )
  {
    // keys "<source>//<destination>_srcTransform" and "..._destTransform"
    if ( !key.endsWith( QLatin1String( "_srcTransform" ) ) )
      continue;
    const QString pairKey = key.left( key.size() - int( strlen( "_srcTransform" ) ) );
    const QStringList crs = pairKey.split( QStringLiteral( "//" ) );
    if ( crs.size() != 2 )
      continue;
    const int sourceId = idOf( settings.value( key ).toString() );
    const int destId = idOf( settings.value( pairKey + QStringLiteral( "_destTransform" ) ).toString() );
    // Unknown transforms (-2) are folded into none here without a report, as there is no list to
    // return them in.
    d->transforms.insert( qMakePair( crs.at( 0 ), crs.at( 1 ) ), VlmDatumTransform::TransformPair( sourceId < 0 ? -1 : sourceId, destId < 0 ? -1 : destId ) );
  }
  settings.endGroup();
}

void VlmCoordinateTransformContext::writeSettings()
{
  QSettings settings;
  settings.beginGroup( QStringLiteral( "Projections" ) );
  for ( const QString &key : settings.childKeys() )
  {
    if ( key.endsWith( QLatin1String( "_srcTransform" ) ) || key.endsWith( QLatin1String( "_destTransform" ) ) )
      settings.remove( key );
  }
  for ( auto it = d->transforms.constBegin(); it != d->transforms.constEnd(); ++it )
  {
    const QString pairKey = it.key().first + QStringLiteral( "//" ) + it.key().second;
    // Both keys are written even for an id of -1, whose text is then empty.
    settings.setValue( pairKey + QStringLiteral( "_srcTransform" ), idText( it.value().sourceTransformId ) );
    settings.setValue( pairKey + QStringLiteral( "_destTransform" ), idText( it.value().destinationTransformId ) );
  }
  settings.endGroup();
}
