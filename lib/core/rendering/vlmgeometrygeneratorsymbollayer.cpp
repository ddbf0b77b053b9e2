/*
 * Draws a feature with a geometry computed by an expression instead of the feature's own. The
 * layer owns up to one marker, line and fill sub-symbol, and mSymbol is a plain pointer to the one
 * in use, so code that replaces a sub-symbol must end in setSymbolType() to point it at a live
 * object. startRender() and stopRender() bracket the sub-symbol's rendering, and render()
 * evaluates the expression for one feature and passes the result to that sub-symbol. The last
 * error is shared between threads behind mErrorMutex.
 */
#include "vlmgeometrygeneratorsymbollayer.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeature.h"
#include "vlmfillsymbol.h"
#include "vlmgeometry.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmmessagelog.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

#include <QMutexLocker>

VlmGeometryGeneratorSymbolLayer::VlmGeometryGeneratorSymbolLayer( const QString &expression )
  : VlmSymbolLayer( VlmSymbol::Hybrid )
  , mExpression( new VlmExpression( expression ) )
{
  // Creates a simple marker straight away, so that mSymbol is set before a caller chooses another
  // type.
  setSymbolType( VlmSymbol::Marker );
}

// Defined here because the header only forward-declares the classes held by the unique_ptr
// members, and deleting them needs the complete types.
VlmGeometryGeneratorSymbolLayer::~VlmGeometryGeneratorSymbolLayer() = default;

VlmSymbolLayer *VlmGeometryGeneratorSymbolLayer::create( const QMap<QString, QString> &properties )
{
  QString expression = properties.value( QStringLiteral( "geometryModifier" ) );
  // Without an expression the layer falls back to the feature's own geometry. An absent or unknown
  // SymbolType gives a marker.
  if ( expression.isEmpty() )
    expression = QStringLiteral( "$geometry" );
  auto *layer = new VlmGeometryGeneratorSymbolLayer( expression );
  const QString type = properties.value( QStringLiteral( "SymbolType" ) );
  if ( type == QLatin1String( "Fill" ) )
    layer->setSymbolType( VlmSymbol::Fill );
  else if ( type == QLatin1String( "Line" ) )
    layer->setSymbolType( VlmSymbol::Line );
  else
    layer->setSymbolType( VlmSymbol::Marker );
  layer->restoreOldDataDefinedProperties( properties );
  return layer;
}

// Switches the sub-symbol in use, creating a simple one the first time a type is chosen.
// Sub-symbols of the other types are kept, so going from fill to line and back to fill finds the
// earlier fill unchanged.
void VlmGeometryGeneratorSymbolLayer::setSymbolType( VlmSymbol::SymbolType symbolType )
{
  switch ( symbolType )
  {
    case VlmSymbol::Fill:
      if ( !mFillSymbol )
        mFillSymbol.reset( VlmFillSymbol::createSimple( QMap<QString, QString>() ) );
      mSymbol = mFillSymbol.get();
      break;
    case VlmSymbol::Line:
      if ( !mLineSymbol )
        mLineSymbol.reset( VlmLineSymbol::createSimple( QMap<QString, QString>() ) );
      mSymbol = mLineSymbol.get();
      break;
    case VlmSymbol::Marker:
      if ( !mMarkerSymbol )
        mMarkerSymbol.reset( VlmMarkerSymbol::createSimple( QMap<QString, QString>() ) );
      mSymbol = mMarkerSymbol.get();
      break;
    default:
      // A hybrid layer cannot hold a hybrid sub-symbol: the type stays.
      return;
  }
  mSymbolType = symbolType;
}

void VlmGeometryGeneratorSymbolLayer::setGeometryExpression( const QString &exp )
{
  mExpression.reset( new VlmExpression( exp ) );
}

QString VlmGeometryGeneratorSymbolLayer::geometryExpression() const
{
  return mExpression->expression();
}

// Starts the sub-symbol that is current now. stopRender() acts on whichever is current then, so
// the type must not change between the two calls.
void VlmGeometryGeneratorSymbolLayer::startRender( VlmSymbolRenderContext &context )
{
  prepareExpressions( context );
  if ( mSymbol )
    mSymbol->startRender( context.renderContext(), context.fields() );
}

void VlmGeometryGeneratorSymbolLayer::stopRender( VlmSymbolRenderContext &context )
{
  if ( mSymbol )
    mSymbol->stopRender( context.renderContext() );
}

VlmSymbolLayer *VlmGeometryGeneratorSymbolLayer::clone() const
{
  auto *clone = new VlmGeometryGeneratorSymbolLayer( mExpression->expression() );
  if ( mFillSymbol )
    clone->mFillSymbol.reset( mFillSymbol->clone() );
  if ( mLineSymbol )
    clone->mLineSymbol.reset( mLineSymbol->clone() );
  if ( mMarkerSymbol )
    clone->mMarkerSymbol.reset( mMarkerSymbol->clone() );
  // Must follow the resets above: the constructor pointed mSymbol at a default marker, which the
  // copied marker has just replaced and deleted.
  clone->setSymbolType( mSymbolType );
  clone->setEnabled( mEnabled );
  clone->setLocked( mLocked );
  clone->setRenderingPass( mRenderingPass );
  clone->mColor = mColor;
  copyDataDefinedProperties( clone );
  copyPaintEffect( clone );
  return clone;
}

// Holds the expression and the type name, the two values create() reads back by the same keys. The
// sub-symbol itself is not part of the map.
QMap<QString, QString> VlmGeometryGeneratorSymbolLayer::properties() const
{
  QMap<QString, QString> props;
  props[QStringLiteral( "geometryModifier" )] = mExpression->expression();
  switch ( mSymbolType )
  {
    case VlmSymbol::Marker:
      props[QStringLiteral( "SymbolType" )] = QStringLiteral( "Marker" );
      break;
    case VlmSymbol::Line:
      props[QStringLiteral( "SymbolType" )] = QStringLiteral( "Line" );
      break;
    default:
      props[QStringLiteral( "SymbolType" )] = QStringLiteral( "Fill" );
      break;
  }
  return props;
}

void VlmGeometryGeneratorSymbolLayer::drawPreviewIcon( VlmSymbolRenderContext &context, QSize size )
{
  if ( mSymbol )
    mSymbol->drawPreviewIcon( context.renderContext().painter(), size, &context.renderContext() );
}

// Takes ownership of the symbol, even when it is refused: a type other than marker, line or fill
// is deleted and gives false. A null symbol changes nothing.
bool VlmGeometryGeneratorSymbolLayer::setSubSymbol( VlmSymbol *symbol )
{
  if ( !symbol )
    return false;
  // The layer's own sub-symbols given again stay as they are.
  if ( symbol == mMarkerSymbol.get() || symbol == mLineSymbol.get() || symbol == mFillSymbol.get() )
  {
    // Resetting a unique_ptr to the pointer it already holds would delete the symbol, so here just
    // the type is switched.
    setSymbolType( symbol->type() );
    return true;
  }
  switch ( symbol->type() )
  {
    case VlmSymbol::Marker:
      mMarkerSymbol.reset( static_cast<VlmMarkerSymbol *>( symbol ) );
      break;
    case VlmSymbol::Line:
      mLineSymbol.reset( static_cast<VlmLineSymbol *>( symbol ) );
      break;
    case VlmSymbol::Fill:
      mFillSymbol.reset( static_cast<VlmFillSymbol *>( symbol ) );
      break;
    default:
      delete symbol;
      return false;
  }
  // Points mSymbol at the new symbol, since the reset may have deleted the one it pointed to, and
  // makes the symbol's type the current one.
  setSymbolType( symbol->type() );
  return true;
}

QSet<QString> VlmGeometryGeneratorSymbolLayer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs = VlmSymbolLayer::usedAttributes( context );
  // The columns named in the expression are added to those of the base class and the sub-symbol,
  // as evaluation reads them from the feature.
  attrs.unite( mExpression->referencedColumns() );
  if ( mSymbol )
    attrs.unite( mSymbol->usedAttributes( context ) );
  return attrs;
}

bool VlmGeometryGeneratorSymbolLayer::isCompatibleWithSymbol( VlmSymbol *symbol ) const
{
  Q_UNUSED( symbol )
  return true;
}

void VlmGeometryGeneratorSymbolLayer::setColor( const QColor &color )
{
  mColor = color;
  // Colours the current sub-symbol; those kept for other types retain their colours.
  if ( mSymbol )
    mSymbol->setColor( color );
}

QString VlmGeometryGeneratorSymbolLayer::lastError() const
{
  QMutexLocker locker( &mErrorMutex );
  return mLastError;
}

void VlmGeometryGeneratorSymbolLayer::render( VlmSymbolRenderContext &context )
{
  if ( !mSymbol || !context.renderContext().painter() )
    return;
  VlmRenderContext &rc = context.renderContext();
  // Evaluate on a copy: layers of one symbol may be drawn on several threads.
  VlmExpression expression( mExpression->expression() );
  VlmExpressionContext expContext = rc.expressionContext();
  VlmFeature feature;
  if ( context.feature() )
    feature = *context.feature();
  // The feature goes into a scope of its own on top of the render context's scopes.
  expContext.appendScope( new VlmExpressionContextScope( QStringLiteral( "Geometry generator" ) ) );
  expContext.setFeature( feature );
  QString error;
  if ( expression.hasParserError() )
    error = expression.parserErrorString();
  QVariant value;
  if ( error.isEmpty() )
  {
    expression.prepare( &expContext );
    value = expression.evaluate( &expContext );
    if ( expression.hasEvalError() )
      error = expression.evalErrorString();
  }
  VlmGeometry geometry;
  if ( error.isEmpty() )
  {
    // A null value is no error: nothing is drawn for the feature and lastError() becomes empty. A
    // value such as a number is reported as an error.
    if ( value.canConvert<VlmGeometry>() )
      geometry = value.value<VlmGeometry>();
    else if ( !value.isNull() )
      error = QObject::tr( "The geometry generator expression did not return a geometry" );
  }
  {
    // Stored on success too, which clears an earlier error. The inner block releases the lock
    // before the message is logged.
    QMutexLocker locker( &mErrorMutex );
    mLastError = error;
  }
  if ( !error.isEmpty() )
  {
    VlmMessageLog::logMessage( QObject::tr( "Geometry generator: %1" ).arg( error ), QObject::tr( "Rendering" ) );
    return;
  }
  if ( geometry.isNull() )
    return;
  feature.setGeometry( geometry );
  const double opacity = mSymbol->opacity();
  // The layer's and the context's opacities multiply, so 0.5 and 0.8 draw at 0.4. The old value is
  // put back afterwards, or the product would shrink with every feature.
  mSymbol->setOpacity( opacity * context.opacity() );
  mSymbol->renderFeature( feature, rc, -1, context.selected() );
  mSymbol->setOpacity( opacity );
}
