/*
 * Converts the metadata of a layer to and from XML and keeps that XML as text in a custom property
 * of the layer. Saving builds a document, lets the base class write its part, appends the fields
 * held here and stores the text; reading parses the text and fills a fresh object the same way
 * before replacing the current one. The reader and the writer share no table of names, so an
 * element or attribute renamed in one has to be renamed in the other.
 */
#include "vlmlayermetadata.h"

#include "vlmmaplayer.h"
#include "vlmmetadataxml.h"

#include <QDomDocument>
#include <QDomElement>

namespace
{
  //! The custom property of a layer under which readFromLayer and saveToLayer keep the metadata.
  const QString LAYER_PROPERTY = QStringLiteral( "metadata/resourceMetadata" );

  // Seventeen significant digits are enough for any double to come back unchanged: 0.1 is written
  // as 0.10000000000000001, which parses to the same value.
  QString numberText( double value )
  {
    return QString::number( value, 'g', 17 );
  }

  double numberAttribute( const QDomElement &e, const QString &name )
  {
    bool ok = false;
    const double v = e.attribute( name ).toDouble( &ok );
    return ok ? v : 0.0;
  }

  // An invalid date-time becomes an empty text, which dateTimeFromText turns back into an invalid
  // one, so an unset end of a period survives the round trip. Milliseconds are kept.
  QString dateTimeText( const QDateTime &dt )
  {
    return dt.isValid() ? dt.toString( Qt::ISODateWithMs ) : QString();
  }

  QDateTime dateTimeFromText( const QString &text )
  {
    return text.isEmpty() ? QDateTime() : QDateTime::fromString( text, Qt::ISODateWithMs );
  }

  // Only the text "0" clears the flag; a missing attribute or any other text counts as set.
  bool flagAttribute( const QDomElement &e, const QString &name )
  {
    return e.attribute( name, QStringLiteral( "1" ) ) != QLatin1String( "0" );
  }
}

bool VlmLayerMetadata::SpatialExtent::operator==( const VlmLayerMetadata::SpatialExtent &other ) const
{
  return extentCrs == other.extentCrs && bounds == other.bounds;
}

// The list getters of the extent return copies, so a changed list takes effect only once it is
// passed back to its setter.
QList<VlmLayerMetadata::SpatialExtent> VlmLayerMetadata::Extent::spatialExtents() const { return mSpatialExtents; }
void VlmLayerMetadata::Extent::setSpatialExtents( const QList<VlmLayerMetadata::SpatialExtent> &extents ) { mSpatialExtents = extents; }
QList<VlmDateTimeRange> VlmLayerMetadata::Extent::temporalExtents() const { return mTemporalExtents; }
void VlmLayerMetadata::Extent::setTemporalExtents( const QList<VlmDateTimeRange> &extents ) { mTemporalExtents = extents; }

bool VlmLayerMetadata::Extent::operator==( const VlmLayerMetadata::Extent &other ) const
{
  // The lists are compared in order: the same extents in another sequence make the objects
  // unequal.
  return mSpatialExtents == other.mSpatialExtents && mTemporalExtents == other.mTemporalExtents;
}

bool VlmLayerMetadata::Constraint::operator==( const VlmLayerMetadata::Constraint &other ) const
{
  return type == other.type && constraint == other.constraint;
}

VlmLayerMetadata *VlmLayerMetadata::clone() const
{
  // The caller owns the new object.
  return new VlmLayerMetadata( *this );
}

QString VlmLayerMetadata::fees() const { return mFees; }
void VlmLayerMetadata::setFees( const QString &fees ) { mFees = fees; }
VlmLayerMetadata::ConstraintList VlmLayerMetadata::constraints() const { return mConstraints; }
void VlmLayerMetadata::setConstraints( const ConstraintList &constraints ) { mConstraints = constraints; }
void VlmLayerMetadata::addConstraint( const Constraint &constraint ) { mConstraints << constraint; }
QStringList VlmLayerMetadata::rights() const { return mRights; }
void VlmLayerMetadata::setRights( const QStringList &rights ) { mRights = rights; }
QStringList VlmLayerMetadata::licenses() const { return mLicenses; }
void VlmLayerMetadata::setLicenses( const QStringList &licenses ) { mLicenses = licenses; }
QString VlmLayerMetadata::encoding() const { return mEncoding; }
void VlmLayerMetadata::setEncoding( const QString &encoding ) { mEncoding = encoding; }
// Gives access to the member itself, so setting extents through the returned reference changes
// this metadata directly.
VlmLayerMetadata::Extent &VlmLayerMetadata::extent() { return mExtent; }
const VlmLayerMetadata::Extent &VlmLayerMetadata::extent() const { return mExtent; }
void VlmLayerMetadata::setExtent( const Extent &extent ) { mExtent = extent; }
VlmCoordinateReferenceSystem VlmLayerMetadata::crs() const { return mCrs; }
void VlmLayerMetadata::setCrs( const VlmCoordinateReferenceSystem &crs ) { mCrs = crs; }

// Leaves this object untouched when the layer is null, the property is empty or its text cannot be
// parsed. It does not clear old values, so a caller that reuses an object may still see those of
// an earlier layer.
void VlmLayerMetadata::readFromLayer( const VlmMapLayer *layer )
{
  if ( !layer )
    return;

  const QString text = layer->customProperty( LAYER_PROPERTY ).toString();
  if ( text.isEmpty() )
    return;

  QDomDocument document;
  QString error;
  if ( !VlmMetadataXml::parseDocument( text.toUtf8(), document, error ) )
    return;

  // read into a copy first, so that a damaged property leaves this metadata as it was
  VlmLayerMetadata read;
  if ( read.readMetadataXml( document.documentElement() ) )
    *this = read;
}

void VlmLayerMetadata::saveToLayer( VlmMapLayer *layer ) const
{
  if ( !layer )
    return;

  QDomDocument document;
  QDomElement root = document.createElement( QStringLiteral( "resourceMetadata" ) );
  document.appendChild( root );
  // The property is replaced only when writing succeeded. An indent of -1 keeps line breaks and
  // padding out of the stored text.
  if ( writeMetadataXml( root, document ) )
    layer->setCustomProperty( LAYER_PROPERTY, document.toString( -1 ) );
}

// Replaces the fields instead of merging them: once the base class has accepted the element,
// anything absent from the XML ends up empty or default here. If the base class refuses, the
// fields of this class keep their values.
bool VlmLayerMetadata::readMetadataXml( const QDomElement &metadataElement )
{
  if ( !VlmAbstractMetadataBase::readMetadataXml( metadataElement ) )
    return false;

  using namespace VlmMetadataXml;
  mFees = childText( metadataElement, QStringLiteral( "fees" ) );
  mEncoding = childText( metadataElement, QStringLiteral( "encoding" ) );

  mConstraints.clear();
  for ( const QDomElement &c : childElements( metadataElement, QStringLiteral( "constraints" ) ) )
    mConstraints << Constraint( c.text(), c.attribute( QStringLiteral( "type" ) ) );

  mRights.clear();
  for ( const QDomElement &r : childElements( metadataElement, QStringLiteral( "rights" ) ) )
    mRights << r.text();

  mLicenses.clear();
  for ( const QDomElement &l : childElements( metadataElement, QStringLiteral( "license" ) ) )
    mLicenses << l.text();

  // Reset first, so that an element without a CRS does not leave the previous one in place.
  mCrs = VlmCoordinateReferenceSystem();
  const QDomElement crsElement = metadataElement.firstChildElement( QStringLiteral( "crs" ) );
  if ( !crsElement.isNull() )
    mCrs.readXml( crsElement );

  mExtent = Extent();
  const QDomElement extentElement = metadataElement.firstChildElement( QStringLiteral( "extent" ) );
  QList<SpatialExtent> spatialExtents;
  for ( const QDomElement &s : childElements( extentElement, QStringLiteral( "spatial" ) ) )
  {
    SpatialExtent spatial;
    const QDomElement spatialCrs = s.firstChildElement( QStringLiteral( "crs" ) );
    if ( !spatialCrs.isNull() )
      spatial.extentCrs.readXml( spatialCrs );
    // The box takes the three minimums before the three maximums. Bounds missing from the XML read
    // as 0, so an extent with only x and y values lies flat at z = 0.
    spatial.bounds = VlmBox3d( numberAttribute( s, QStringLiteral( "minx" ) ), numberAttribute( s, QStringLiteral( "miny" ) ),
                               numberAttribute( s, QStringLiteral( "minz" ) ), numberAttribute( s, QStringLiteral( "maxx" ) ),
                               numberAttribute( s, QStringLiteral( "maxy" ) ), numberAttribute( s, QStringLiteral( "maxz" ) ) );
    spatialExtents << spatial;
  }
  mExtent.setSpatialExtents( spatialExtents );

  // Periods from all temporal elements go into one list in document order: two elements with two
  // periods and one period give three ranges. The writer puts every period into a single element,
  // so the grouping is not kept.
  QList<VlmDateTimeRange> temporalExtents;
  for ( const QDomElement &t : childElements( extentElement, QStringLiteral( "temporal" ) ) )
  {
    for ( const QDomElement &p : childElements( t, QStringLiteral( "period" ) ) )
    {
      temporalExtents << VlmDateTimeRange( dateTimeFromText( childText( p, QStringLiteral( "start" ) ) ),
                                           dateTimeFromText( childText( p, QStringLiteral( "end" ) ) ),
                                           flagAttribute( p, QStringLiteral( "includeStart" ) ),
                                           flagAttribute( p, QStringLiteral( "includeEnd" ) ) );
    }
  }
  mExtent.setTemporalExtents( temporalExtents );
  return true;
}

// Elements are appended and nothing is removed, so the caller has to pass an empty element, as
// saveToLayer does; a second call on the same one would add the CRS and extent twice.
bool VlmLayerMetadata::writeMetadataXml( QDomElement &metadataElement, QDomDocument &document ) const
{
  if ( !VlmAbstractMetadataBase::writeMetadataXml( metadataElement, document ) )
    return false;

  using namespace VlmMetadataXml;
  appendText( metadataElement, document, QStringLiteral( "fees" ), mFees );
  // appendText returns the element it made, which lets the type be set on it as an attribute while
  // the constraint itself is the text.
  for ( const Constraint &constraint : mConstraints )
    appendText( metadataElement, document, QStringLiteral( "constraints" ), constraint.constraint )
    .setAttribute( QStringLiteral( "type" ), constraint.type );
  for ( const QString &right : mRights )
    appendText( metadataElement, document, QStringLiteral( "rights" ), right );
  for ( const QString &license : mLicenses )
    appendText( metadataElement, document, QStringLiteral( "license" ), license );
  appendText( metadataElement, document, QStringLiteral( "encoding" ), mEncoding );

  QDomElement crsElement = document.createElement( QStringLiteral( "crs" ) );
  mCrs.writeXml( crsElement, document );
  metadataElement.appendChild( crsElement );

  QDomElement extentElement = document.createElement( QStringLiteral( "extent" ) );
  for ( const SpatialExtent &spatial : mExtent.spatialExtents() )
  {
    QDomElement s = document.createElement( QStringLiteral( "spatial" ) );
    // A fixed value, since all six bounds are written each time; readMetadataXml does not look at
    // it.
    s.setAttribute( QStringLiteral( "dimensions" ), QStringLiteral( "3" ) );
    s.setAttribute( QStringLiteral( "minx" ), numberText( spatial.bounds.xMinimum() ) );
    s.setAttribute( QStringLiteral( "miny" ), numberText( spatial.bounds.yMinimum() ) );
    s.setAttribute( QStringLiteral( "minz" ), numberText( spatial.bounds.zMinimum() ) );
    s.setAttribute( QStringLiteral( "maxx" ), numberText( spatial.bounds.xMaximum() ) );
    s.setAttribute( QStringLiteral( "maxy" ), numberText( spatial.bounds.yMaximum() ) );
    s.setAttribute( QStringLiteral( "maxz" ), numberText( spatial.bounds.zMaximum() ) );
    QDomElement spatialCrs = document.createElement( QStringLiteral( "crs" ) );
    spatial.extentCrs.writeXml( spatialCrs, document );
    s.appendChild( spatialCrs );
    extentElement.appendChild( s );
  }
  const QList<VlmDateTimeRange> temporalExtents = mExtent.temporalExtents();
  if ( !temporalExtents.isEmpty() )
  {
    QDomElement temporal = document.createElement( QStringLiteral( "temporal" ) );
    for ( const VlmDateTimeRange &range : temporalExtents )
    {
      QDomElement period = document.createElement( QStringLiteral( "period" ) );
      // Written as 1 or 0 to match flagAttribute, which recognises only "0" as unset.
      period.setAttribute( QStringLiteral( "includeStart" ), range.includeBeginning() ? 1 : 0 );
      period.setAttribute( QStringLiteral( "includeEnd" ), range.includeEnd() ? 1 : 0 );
      appendText( period, document, QStringLiteral( "start" ), dateTimeText( range.begin() ) );
      appendText( period, document, QStringLiteral( "end" ), dateTimeText( range.end() ) );
      temporal.appendChild( period );
    }
    extentElement.appendChild( temporal );
  }
  metadataElement.appendChild( extentElement );
  return true;
}

// The inherited equals() is combined with each field of this class. A new field has to be added
// here as well as to the XML reader and writer, or a change to it would go unnoticed in
// comparisons.
bool VlmLayerMetadata::operator==( const VlmLayerMetadata &other ) const
{
  return equals( other ) && mFees == other.mFees && mConstraints == other.mConstraints
         && mRights == other.mRights && mLicenses == other.mLicenses && mEncoding == other.mEncoding
         && mCrs == other.mCrs && mExtent == other.mExtent;
}
