/*
 * Holds the state of a feature request and tests single features against its filter. The setters
 * change one part and return the request, so calls can be chained. mFilter holds one kind of
 * filter at a time (ids or expression), while the rectangle, flags, attributes, limit and ordering
 * stand beside it. acceptFeature() applies the filter in memory and reads expression results
 * through filterResultIsTrue(). The ordering clauses can also be written to XML, read back and
 * dumped as text.
 */
#include "vlmfeaturerequest.h"

#include "vlmexpressioncontextscope.h"

#include <QDomDocument>
#include <QDomElement>

// setSubsetOfAttributes() looks for this text among the names before it resolves any of them, so
// it takes precedence over a field of the same name.
const QString VlmFeatureRequest::ALL_ATTRIBUTES = QStringLiteral( "#!allattributes!#" );

VlmFeatureRequest::VlmFeatureRequest( const VlmExpression &expr, const VlmExpressionContext &context )
  : mFilter( FilterExpression )
  , mFilterExpression( new VlmExpression( expr ) )
  , mExpressionContext( context )
{
}

VlmFeatureRequest::VlmFeatureRequest( const VlmFeatureRequest &rh )
{
  // The members first get their defaults from the class, then the assignment fills them. The
  // std::unique_ptr member rules out a copy constructor made by the compiler, so copying has this
  // one path.
  operator=( rh );
}

VlmFeatureRequest &VlmFeatureRequest::operator=( const VlmFeatureRequest &rh )
{
  if ( &rh == this )
    return *this;
  // Members are copied one by one, and the copy constructor relies on this list too. A member
  // added to the class needs a line here, or copies silently keep its default.
  mFilter = rh.mFilter;
  mFilterRect = rh.mFilterRect;
  mFilterFid = rh.mFilterFid;
  mFilterFids = rh.mFilterFids;
  // each request owns its own expression
  mFilterExpression.reset( rh.mFilterExpression ? new VlmExpression( *rh.mFilterExpression ) : nullptr );
  mFilterFailuresPass = rh.mFilterFailuresPass;
  mExpressionContext = rh.mExpressionContext;
  mFlags = rh.mFlags;
  mAttrs = rh.mAttrs;
  mSimplifyMethod = rh.mSimplifyMethod;
  mLimit = rh.mLimit;
  mOrderBy = rh.mOrderBy;
  mInvalidGeometryFilter = rh.mInvalidGeometryFilter;
  mInvalidGeometryCallback = rh.mInvalidGeometryCallback;
  mTransformErrorCallback = rh.mTransformErrorCallback;
  mCrs = rh.mCrs;
  mTransformContext = rh.mTransformContext;
  mTimeout = rh.mTimeout;
  mRequestMayBeNested = rh.mRequestMayBeNested;
  return *this;
}

VlmFeatureRequest::~VlmFeatureRequest() = default;

VlmFeatureRequest &VlmFeatureRequest::setFilterExpression( const QString &expression )
{
  mFilter = FilterExpression;
  // The text is not checked here; a mistake in it shows up when the expression is used.
  mFilterExpression.reset( new VlmExpression( expression ) );
  mFilterFailuresPass = false;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::combineFilterExpression( const QString &expression )
{
  // The brackets keep each part whole: "a = 1 OR b = 2" combined with "c = 3" gives "(a = 1 OR b =
  // 2) AND (c = 3)", where without them AND would bind to b = 2 alone. Passing both texts to one
  // arg() call leaves a pattern such as '%1' inside the first expression untouched.
  if ( mFilterExpression )
    setFilterExpression( QStringLiteral( "(%1) AND (%2)" ).arg( mFilterExpression->expression(), expression ) );
  else
    setFilterExpression( expression );
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setExpressionContext( const VlmExpressionContext &context )
{
  mExpressionContext = context;
  return *this;
}

VlmFeatureRequest::OrderBy VlmFeatureRequest::orderBy() const
{
  // Returned by value: changing the result does not change the request until it goes back through
  // setOrderBy().
  return mOrderBy;
}

VlmFeatureRequest &VlmFeatureRequest::setOrderBy( const OrderBy &orderBy )
{
  mOrderBy = orderBy;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::addOrderBy( const QString &expression, bool ascending )
{
  // The clause itself chooses where nulls go: a descending key added this way puts them first.
  mOrderBy.append( OrderByClause( expression, ascending ) );
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::addOrderBy( const QString &expression, bool ascending, bool nullsfirst )
{
  mOrderBy.append( OrderByClause( expression, ascending, nullsfirst ) );
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setFilterRect( const VlmRectangle &rectangle )
{
  // mFilter is left alone, so a rectangle narrows an id or expression filter rather than replacing
  // it.
  mFilterRect = rectangle;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setFilterFid( VlmFeatureId fid )
{
  mFilter = FilterFid;
  mFilterFid = fid;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setFilterFids( const VlmFeatureIds &fids )
{
  mFilter = FilterFids;
  mFilterFids = fids;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setFlags( Flags flags )
{
  // Replaces the whole set, including the SubsetOfAttributes flag that the attribute setters turn
  // on. Call it before them: setNoAttributes() followed by setFlags( NoGeometry ) would drop the
  // restriction on attributes.
  mFlags = flags;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setSubsetOfAttributes( const QList<int> &attrs )
{
  // The flag gives the list its meaning: with it, an empty list asks for no attributes; without
  // it, the list does not restrict anything.
  mFlags |= SubsetOfAttributes;
  mAttrs = attrs;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setSubsetOfAttributes( const QStringList &attrNames, const VlmFields &fields )
{
  if ( attrNames.contains( ALL_ATTRIBUTES ) )
  {
    // Clearing the list alone would ask for no attributes at all, so the flag has to go too.
    mFlags &= ~SubsetOfAttributes;
    mAttrs.clear();
    return *this;
  }
  mFlags |= SubsetOfAttributes;
  mAttrs.clear();
  for ( const QString &name : attrNames )
  {
    // Unknown names are dropped without a message, and names that lead to the same field count
    // once. With the fields id, name and pop, the names pop, x, pop give the list 2. If no name is
    // known, the subset is empty and no attributes are requested.
    const int idx = fields.lookupField( name );
    if ( idx >= 0 && !mAttrs.contains( idx ) )
      mAttrs << idx;
  }
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setSubsetOfAttributes( const QSet<QString> &attrNames, const VlmFields &fields )
{
  // in field order, so that the result does not depend on the order of the set
  QStringList names;
  for ( const QString &name : fields.names() )
    if ( attrNames.contains( name ) )
      names << name;
  // Names without an exact match in the fields still go along: ALL_ATTRIBUTES must reach the list
  // form to be recognised there, and lookupField() gets its chance to resolve the others.
  for ( const QString &name : attrNames )
    if ( !names.contains( name ) )
      names << name;
  return setSubsetOfAttributes( names, fields );
}

VlmFeatureRequest &VlmFeatureRequest::setNoAttributes()
{
  return setSubsetOfAttributes( QList<int>() );
}

VlmFeatureRequest &VlmFeatureRequest::setSimplifyMethod( const VlmSimplifyMethod &simplifyMethod )
{
  mSimplifyMethod = simplifyMethod;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setLimit( qint64 limit )
{
  // Negative limits all become -1, so -5 means no limit as well; 0 stays 0.
  mLimit = limit < 0 ? -1 : limit;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setInvalidGeometryCheck( InvalidGeometryCheck check )
{
  mInvalidGeometryFilter = check;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setInvalidGeometryCallback( const FeatureCallback &callback )
{
  mInvalidGeometryCallback = callback;
  return *this;
}

VlmFeatureRequest &VlmFeatureRequest::setTransformErrorCallback( const FeatureCallback &callback )
{
  mTransformErrorCallback = callback;
  return *this;
}

VlmCoordinateReferenceSystem VlmFeatureRequest::destinationCrs() const { return mCrs; }
VlmCoordinateTransformContext VlmFeatureRequest::transformContext() const { return mTransformContext; }

VlmFeatureRequest &VlmFeatureRequest::setDestinationCrs( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &context )
{
  mCrs = crs;
  mTransformContext = context;
  return *this;
}

int VlmFeatureRequest::timeout() const { return mTimeout; }

VlmFeatureRequest &VlmFeatureRequest::setTimeout( int timeout )
{
  mTimeout = timeout;
  return *this;
}

int VlmFeatureRequest::connectionTimeout() const { return mTimeout; }

VlmFeatureRequest &VlmFeatureRequest::setConnectionTimeout( int connectionTimeout )
{
  mTimeout = connectionTimeout;
  return *this;
}

bool VlmFeatureRequest::requestMayBeNested() const { return mRequestMayBeNested; }

VlmFeatureRequest &VlmFeatureRequest::setRequestMayBeNested( bool requestMayBeNested )
{
  mRequestMayBeNested = requestMayBeNested;
  return *this;
}

bool VlmFeatureRequest::acceptFeature( const VlmFeature &feature ) const
{
  switch ( mFilter )
  {
    case FilterFid:
      return feature.id() == mFilterFid;
    case FilterFids:
      return mFilterFids.contains( feature.id() );
    case FilterExpression:
    {
      if ( !mFilterExpression )
        return true;
      // evaluated on copies: the request itself is not changed by a test
      VlmExpression expression( *mFilterExpression );
      VlmExpressionContext context( mExpressionContext );
      // The feature and the fields set below need a scope to go into, and a request made without a
      // context may have none.
      if ( context.scopeCount() == 0 )
        context.appendScope( new VlmExpressionContextScope() );
      context.setFeature( feature );
      context.setFields( feature.fields() );
      // preparing gives the copy data of its own, so that tests on several threads do not meet
      expression.prepare( &context );
      const QVariant value = expression.evaluate( &context );
      // An evaluation error rejects the feature, whatever value came back.
      return !expression.hasEvalError() && filterResultIsTrue( value );
    }
    case FilterNone:
      break;
  }
  return true;
}

bool VlmFeatureRequest::filterResultIsTrue( const QVariant &value )
{
  // the usual result of a filter, an integer truth value, read straight from the variant
  const QVariant::Private &raw = value.data_ptr();
  // Reads Qt's internal record of the variant, which ties this line to the layout of
  // QVariant::Private. The integer lies directly in the record only when is_shared is off; other
  // cases take the longer way below, which gives the same answer for an int.
  if ( raw.type == QMetaType::Int && !raw.is_shared )
    return !raw.is_null && raw.data.i != 0;
  // Has to come before the switch, because a null variant still carries a type and would be
  // converted to a default value there.
  if ( !value.isValid() || value.isNull() )
    return false;
  switch ( value.type() )
  {
    case QVariant::Bool:
      return value.toBool();
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
      return value.toDouble() != 0;
    case QVariant::String:
    {
      // Text is tried as a number first: "0.0" is false and "2" is true. Text that is no number
      // must spell "true" in any case, so "TRUE" passes and "yes" does not.
      bool ok = false;
      const double d = value.toString().toDouble( &ok );
      if ( ok )
        return d != 0;
      return value.toString().compare( QLatin1String( "true" ), Qt::CaseInsensitive ) == 0;
    }
    default:
      // Qt's own conversion decides here; it gives false for types without a truth value, such as
      // a date.
      return value.toBool();
  }
}

VlmFeatureRequest::OrderByClause::OrderByClause( const QString &expression, bool ascending )
  : mExpression( expression )
  , mAscending( ascending )
  , mNullsFirst( !ascending )
{
}

VlmFeatureRequest::OrderByClause::OrderByClause( const QString &expression, bool ascending, bool nullsfirst )
  : mExpression( expression )
  , mAscending( ascending )
  , mNullsFirst( nullsfirst )
{
}

VlmFeatureRequest::OrderByClause::OrderByClause( const VlmExpression &expression, bool ascending )
  : mExpression( expression )
  , mAscending( ascending )
  , mNullsFirst( !ascending )
{
}

VlmFeatureRequest::OrderByClause::OrderByClause( const VlmExpression &expression, bool ascending, bool nullsfirst )
  : mExpression( expression )
  , mAscending( ascending )
  , mNullsFirst( nullsfirst )
{
}

bool VlmFeatureRequest::OrderByClause::prepare( VlmExpressionContext *context )
{
  // Works on the expression stored in the clause. expression() returns a copy, so preparing its
  // result would not prepare the clause.
  return mExpression.prepare( context );
}

QString VlmFeatureRequest::OrderByClause::dump() const
{
  // A clause on pop made with ascending set to false gives "pop DESC NULLS FIRST".
  return QStringLiteral( "%1 %2 %3" ).arg( mExpression.expression(),
         mAscending ? QStringLiteral( "ASC" ) : QStringLiteral( "DESC" ),
         mNullsFirst ? QStringLiteral( "NULLS FIRST" ) : QStringLiteral( "NULLS LAST" ) );
}

void VlmFeatureRequest::OrderBy::save( QDomElement &elem ) const
{
  // New nodes must come from the document that the element belongs to. Clauses already below the
  // element are kept, so saving twice into one element writes the list twice.
  QDomDocument doc = elem.ownerDocument();
  for ( const OrderByClause &clause : *this )
  {
    QDomElement child = doc.createElement( QStringLiteral( "orderByClause" ) );
    child.setAttribute( QStringLiteral( "asc" ), clause.ascending() ? 1 : 0 );
    child.setAttribute( QStringLiteral( "nullsFirst" ), clause.nullsFirst() ? 1 : 0 );
    // Stored as a text node, so that characters such as "<" in an expression are escaped when the
    // XML is written.
    child.appendChild( doc.createTextNode( clause.expression().expression() ) );
    elem.appendChild( child );
  }
}

void VlmFeatureRequest::OrderBy::load( const QDomElement &elem )
{
  // The clauses are then appended in document order, which keeps their priority as save() wrote
  // it.
  clear();
  for ( QDomElement child = elem.firstChildElement( QStringLiteral( "orderByClause" ) ); !child.isNull();
        child = child.nextSiblingElement( QStringLiteral( "orderByClause" ) ) )
  {
    const bool asc = child.attribute( QStringLiteral( "asc" ) ) != QLatin1String( "0" );
    const bool nullsFirst = child.attribute( QStringLiteral( "nullsFirst" ) ) != QLatin1String( "0" );
    append( OrderByClause( child.text(), asc, nullsFirst ) );
  }
}

QSet<QString> VlmFeatureRequest::OrderBy::usedAttributes() const
{
  // A set, so a column used by several clauses is named once.
  QSet<QString> attributes;
  for ( const OrderByClause &clause : *this )
    attributes.unite( clause.expression().referencedColumns() );
  return attributes;
}

QString VlmFeatureRequest::OrderBy::dump() const
{
  QStringList parts;
  for ( const OrderByClause &clause : *this )
    parts << clause.dump();
  return parts.join( QStringLiteral( ", " ) );
}
