/*
 * Labels a whole layer from one settings record that the object owns. create() and save() read and
 * write the record as XML, provider() passes it to a new label provider, and toSld() exports it as
 * one rule.
 */
#include "vlmvectorlayersimplelabeling.h"
#include "vlmreadwritecontext.h"
#include "vlmrenderersld_p.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerlabelprovider.h"

// mSettings is never null from here on: the constructor copies its argument and setSettings()
// refuses null, so the other methods dereference it unchecked.
VlmVectorLayerSimpleLabeling::VlmVectorLayerSimpleLabeling( const VlmPalLayerSettings &settings )
  : mSettings( std::make_unique<VlmPalLayerSettings>( settings ) )
{
}

VlmVectorLayerSimpleLabeling::~VlmVectorLayerSimpleLabeling() = default;

QString VlmVectorLayerSimpleLabeling::type() const
{
  return QStringLiteral( "simple" );
}

VlmAbstractVectorLayerLabeling *VlmVectorLayerSimpleLabeling::clone() const
{
  return new VlmVectorLayerSimpleLabeling( *mSettings );
}

VlmVectorLayerLabelProvider *VlmVectorLayerSimpleLabeling::provider( VlmVectorLayer *layer ) const
{
  if ( !layer )
    return nullptr;
  return new VlmVectorLayerLabelProvider( layer, QString(), *mSettings );
}

QDomElement VlmVectorLayerSimpleLabeling::save( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "labeling" ) );
  elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "simple" ) );
  elem.appendChild( mSettings->writeXml( doc, context ) );
  return elem;
}

// Returns a copy, so changes to it reach the labeling only through setSettings(). The provider id
// is ignored, as there is one record.
VlmPalLayerSettings VlmVectorLayerSimpleLabeling::settings( const QString & ) const
{
  return *mSettings;
}

void VlmVectorLayerSimpleLabeling::setSettings( VlmPalLayerSettings *settings, const QString & )
{
  // Passing the record already held must do nothing: reset() would delete it and keep a dangling
  // pointer.
  if ( !settings || settings == mSettings.get() )
    return;
  mSettings.reset( settings );
}

bool VlmVectorLayerSimpleLabeling::requiresAdvancedEffects() const
{
  return mSettings->format().containsAdvancedEffects();
}

void VlmVectorLayerSimpleLabeling::toSld( QDomNode &parent, const QMap<QString, QString> &props ) const
{
  if ( !mSettings->drawLabels || parent.isNull() || parent.ownerDocument().isNull() )
    return;
  QDomDocument doc = parent.ownerDocument();
  QDomElement rule = doc.createElement( QStringLiteral( "se:Rule" ) );
  parent.appendChild( rule );
  // Stays empty without scale visibility, so that no scale range is passed on.
  QList<std::pair<double, double>> scales;
  if ( mSettings->scaleVisibility )
    scales << std::make_pair( mSettings->maximumScale, mSettings->minimumScale );
  vlmWriteSldLabelRuleLimits( doc, rule, QString(), false, scales, props );
  writeTextSymbolizer( rule, *mSettings, props );
}

VlmVectorLayerSimpleLabeling *VlmVectorLayerSimpleLabeling::create( const QDomElement &element, const VlmReadWriteContext &context )
{
  const QDomElement settingsElem = element.firstChildElement( QStringLiteral( "settings" ) );
  VlmPalLayerSettings settings;
  // Without a settings child, the labeling gets default-constructed settings instead of failing.
  if ( !settingsElem.isNull() )
    settings.readXml( settingsElem, context );
  return new VlmVectorLayerSimpleLabeling( settings );
}
