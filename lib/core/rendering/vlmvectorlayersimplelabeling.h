#ifndef VLMVECTORLAYERSIMPLELABELING_H
#define VLMVECTORLAYERSIMPLELABELING_H

#include "velm_core.h"
#include "vlmabstractvectorlayerlabeling.h"

#include <memory>

//! Labeling of a whole layer with one label settings record.
class VELM_CORE_EXPORT VlmVectorLayerSimpleLabeling : public VlmAbstractVectorLayerLabeling
{
  public:
    //! Labeling with a copy of \a settings.
    explicit VlmVectorLayerSimpleLabeling( const VlmPalLayerSettings &settings );
    ~VlmVectorLayerSimpleLabeling() override;

    QString type() const override;
    VlmAbstractVectorLayerLabeling *clone() const override;
    VlmVectorLayerLabelProvider *provider( VlmVectorLayer *layer ) const override;
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    VlmPalLayerSettings settings( const QString &providerId = QString() ) const override;
    //! Replaces the settings (takes ownership; null is refused and keeps the current settings).
    void setSettings( VlmPalLayerSettings *settings, const QString &providerId = QString() ) override;
    bool requiresAdvancedEffects() const override;
    void toSld( QDomNode &parent, const QMap<QString, QString> &props ) const override;

    //! The simple labeling saved in \a element (the caller owns it).
    static VlmVectorLayerSimpleLabeling *create( const QDomElement &element, const VlmReadWriteContext &context );

  private:
    std::unique_ptr<VlmPalLayerSettings> mSettings;
};

#endif // VLMVECTORLAYERSIMPLELABELING_H
