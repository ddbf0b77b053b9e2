/*
 * Joins a layout with its atlas and stores both in one XML element. Cloning, saving and loading
 * all pass through writeXml() and readXml(), so new state must be handled in both or copies will
 * lose it. In both, the base layout is handled first and the atlas after it.
 */
#include "vlmprintlayout.h"
#include "vlmexpressioncontextutils.h"
#include "vlmlayoutatlas.h"
#include "vlmlayoutmultiframe.h"
#include "vlmreadwritecontext.h"
#include "vlmvectorlayer.h"

// The atlas is created here and not replaced later, so the other methods use it without a null
// check.
VlmPrintLayout::VlmPrintLayout( VlmProject *project )
  : VlmLayout( project )
  , mAtlas( new VlmLayoutAtlas( this ) )
{
}

VlmPrintLayout::~VlmPrintLayout()
{
  // the atlas is a child object; items referring to it go with the scene
}

// Copies by writing to XML and reading back into a new layout of the same project. Callers must
// expect null, returned when the scene is unavailable or reading fails.
VlmPrintLayout *VlmPrintLayout::clone() const
{
  QDomDocument document;
  const VlmReadWriteContext context;
  if ( !sceneAvailable() )
    return nullptr;
  // The element has to become the document's root, since reading starts from documentElement().
  document.appendChild( writeXml( document, context ) );
  VlmPrintLayout *copy = new VlmPrintLayout( project() );
  if ( !copy->readXml( document.documentElement(), document, context ) )
  {
    delete copy;
    return nullptr;
  }
  return copy;
}

VlmLayoutAtlas *VlmPrintLayout::atlas()
{
  return mAtlas;
}

QIcon VlmPrintLayout::icon() const
{
  // a page with a folded corner, drawn so that the icon needs no resource file
  QPixmap pixmap( 16, 16 );
  pixmap.fill( Qt::transparent );
  QPainter painter( &pixmap );
  painter.setPen( QColor( 60, 60, 60 ) );
  painter.setBrush( Qt::white );
  painter.drawPolygon( QPolygonF() << QPointF( 2.5, 0.5 ) << QPointF( 10.5, 0.5 ) << QPointF( 13.5, 3.5 ) << QPointF( 13.5, 15.5 ) << QPointF( 2.5, 15.5 ) );
  // Painting has to end before the pixmap is handed to the icon.
  painter.end();
  return QIcon( pixmap );
}

void VlmPrintLayout::setName( const QString &name )
{
  if ( name == VlmLayout::name() )
    return;
  // a slot of the renaming may remove the layout from its manager
  const VlmLayoutInUse inUse( this );
  // The guard above is declared first so that it outlives both this call and the signal.
  VlmLayout::setName( name );
  emit nameChanged( name );
}

QDomElement VlmPrintLayout::writeLayoutXml( QDomDocument &document, const VlmReadWriteContext &context ) const
{
  return writeXml( document, context );
}

bool VlmPrintLayout::readLayoutXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context )
{
  return readXml( layoutElement, document, context );
}

VlmExpressionContext VlmPrintLayout::createExpressionContext() const
{
  VlmExpressionContext context = VlmLayout::createExpressionContext();
  // An enabled atlas may still lack a coverage layer, hence the second test. The atlas scope below
  // is added even when the atlas is disabled.
  if ( mAtlas->enabled() )
  {
    if ( VlmVectorLayer *coverage = mAtlas->coverageLayer() )
      context.appendScope( VlmExpressionContextUtils::layerScope( coverage ) );
  }
  context.appendScope( VlmExpressionContextUtils::atlasScope( mAtlas ) );
  if ( mAtlas->enabled() )
    context.setFeature( mAtlas->currentFeature() );
  return context;
}

QDomElement VlmPrintLayout::writeXml( QDomDocument &document, const VlmReadWriteContext &context ) const
{
  QDomElement element = VlmLayout::writeXml( document, context );
  mAtlas->writeXml( element, document, context );
  return element;
}

// If the base layout can't be read, multiframes and atlas are left alone and no signal is sent.
bool VlmPrintLayout::readXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context )
{
  const QString previousName = VlmLayout::name();
  if ( !VlmLayout::readXml( layoutElement, document, context ) )
    return false;
  // frames have joined their multiframes by now: the content can be laid out over them
  const QList<VlmLayoutMultiFrame *> multiFrames = this->multiFrames();
  for ( VlmLayoutMultiFrame *multiFrame : multiFrames )
    multiFrame->finalizeRestoreFromXml();
  const QDomElement atlasElement = layoutElement.firstChildElement( QStringLiteral( "Atlas" ) );
  // A layout element without an atlas is valid: the atlas keeps its present settings.
  if ( !atlasElement.isNull() )
    mAtlas->readXml( atlasElement, document, context );
  // Loading bypasses setName(), so the change is announced here, once the atlas is restored and
  // slots see the complete layout.
  if ( VlmLayout::name() != previousName )
    emit nameChanged( VlmLayout::name() );
  return true;
}
