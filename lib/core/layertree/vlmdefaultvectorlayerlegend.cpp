/*
 * Builds a vector layer's legend nodes from its renderer's legend items and keeps the
 * text-on-symbol settings, which it also stores as XML. Nodes are made anew on each call from the
 * renderer of that moment, and a change of renderer is passed on as itemsChanged. The settings
 * read by readXml are put on the symbol nodes by rule key the next time nodes are created, and
 * writeXml produces the structure that readXml looks for.
 */
#include "vlmdefaultvectorlayerlegend.h"

#include "vlmlayertreelayer.h"
#include "vlmdatadefinedsizelegend.h"
#include "vlmdatadefinedsizelegendnode.h"
#include "vlmdiagramrenderer.h"
#include "vlmfeaturerenderer.h"
#include "vlmlayertreemodellegendnode.h"
#include "vlmsymbollegendnode.h"
#include "vlmvectorlayer.h"

VlmDefaultVectorLayerLegend::VlmDefaultVectorLayerLegend( VlmVectorLayer *vl )
  : mLayer( vl )
{
  if ( vl )
    connect( vl, &VlmMapLayer::rendererChanged, this, &VlmMapLayerLegend::itemsChanged );
}

QList<VlmLayerTreeModelLegendNode *> VlmDefaultVectorLayerLegend::createLayerTreeModelLegendNodes( VlmLayerTreeLayer *nodeLayer )
{
  QList<VlmLayerTreeModelLegendNode *> nodes;
  // The layer is held by a QPointer, so a layer deleted since construction, or a null one passed
  // to the constructor, gives an empty list.
  if ( !mLayer )
    return nodes;
  VlmFeatureRenderer *renderer = mLayer->renderer();
  if ( !renderer )
    return nodes;

  const VlmLegendSymbolList items = renderer->legendSymbolItems();
  for ( const VlmLegendSymbolItem &item : items )
  {
    // an entry with size legend settings shows the whole size legend
    if ( const VlmDataDefinedSizeLegend *settings = item.dataDefinedSizeLegendSettings() )
    {
      nodes << new VlmDataDefinedSizeLegendNode( nodeLayer, *settings );
      continue;
    }
    VlmSymbolLegendNode *node = new VlmSymbolLegendNode( nodeLayer, item );
    // Texts are matched by rule key, and a class without an entry keeps whatever the node starts
    // with.
    if ( mTextOnSymbolEnabled && mTextOnSymbolContent.contains( item.ruleKey() ) )
    {
      node->setTextOnSymbolLabel( mTextOnSymbolContent.value( item.ruleKey() ) );
      node->setTextOnSymbolTextFormat( mTextOnSymbolTextFormat );
    }
    nodes << node;
  }

  // one class without a label: the layer node shows its symbol
  if ( nodes.count() == 1 && qobject_cast<VlmSymbolLegendNode *>( nodes.at( 0 ) ) && nodes.at( 0 )->data( Qt::EditRole ).toString().isEmpty() )
    nodes.at( 0 )->setEmbeddedInParent( true );

  // the diagrams' legend follows the renderer's
  if ( mLayer->diagramsEnabled() )
  {
    // Added after the test for a single class, so that test counts the renderer's nodes alone: one
    // unlabelled symbol with two diagram entries is still embedded in its parent.
    if ( const VlmDiagramRenderer *diagramRenderer = mLayer->diagramRenderer() )
      nodes << diagramRenderer->legendItems( nodeLayer );
  }
  return nodes;
}

void VlmDefaultVectorLayerLegend::readXml( const QDomElement &elem, const VlmReadWriteContext &context )
{
  // Old settings are dropped first, because an element without text-on-symbol must leave the
  // feature off and the texts empty.
  mTextOnSymbolEnabled = false;
  mTextOnSymbolContent.clear();
  mTextOnSymbolTextFormat = VlmTextFormat();

  const QDomElement tosElem = elem.firstChildElement( QStringLiteral( "text-on-symbol" ) );
  if ( tosElem.isNull() )
    return;
  mTextOnSymbolEnabled = true;
  const QDomElement formatElem = tosElem.firstChildElement( QStringLiteral( "text-style" ) );
  if ( !formatElem.isNull() )
    mTextOnSymbolTextFormat.readXml( formatElem, context );
  const QDomElement contentElem = tosElem.firstChildElement( QStringLiteral( "content" ) );
  // Without a content element the loop does not run, as a null element has no children. Of two
  // items with the same key the later one wins.
  for ( QDomElement item = contentElem.firstChildElement( QStringLiteral( "item" ) ); !item.isNull(); item = item.nextSiblingElement( QStringLiteral( "item" ) ) )
    mTextOnSymbolContent.insert( item.attribute( QStringLiteral( "key" ) ), item.attribute( QStringLiteral( "value" ) ) );
}

QDomElement VlmDefaultVectorLayerLegend::writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "legend" ) );
  elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "default-vector" ) );
  if ( mTextOnSymbolEnabled )
  {
    QDomElement tosElem = doc.createElement( QStringLiteral( "text-on-symbol" ) );
    QDomElement contentElem = doc.createElement( QStringLiteral( "content" ) );
    // QHash has no fixed order, so the sequence of items may differ between saves; reading goes by
    // key and does not mind.
    for ( auto it = mTextOnSymbolContent.constBegin(); it != mTextOnSymbolContent.constEnd(); ++it )
    {
      QDomElement item = doc.createElement( QStringLiteral( "item" ) );
      item.setAttribute( QStringLiteral( "key" ), it.key() );
      item.setAttribute( QStringLiteral( "value" ), it.value() );
      contentElem.appendChild( item );
    }
    tosElem.appendChild( mTextOnSymbolTextFormat.writeXml( doc, context ) );
    tosElem.appendChild( contentElem );
    elem.appendChild( tosElem );
  }
  return elem;
}
