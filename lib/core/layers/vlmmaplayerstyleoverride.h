#ifndef VLMMAPLAYERSTYLEOVERRIDE_H
#define VLMMAPLAYERSTYLEOVERRIDE_H

#include "velm_core.h"

#include <QPointer>
#include <QString>

class VlmMapLayer;

/**
 * Puts a style on a layer for the lifetime of this object: the destructor gives the layer
 * its own style back. The layer is held by a guarded pointer: an override whose layer is gone
 * does nothing.
 */
class VELM_CORE_EXPORT VlmMapLayerStyleOverride
{
  public:
    //! An override of the style of \a layer; no style is put on it yet.
    VlmMapLayerStyleOverride( VlmMapLayer *layer )
      : mLayer( layer )
    {}

    //! Restores the layer's style when an override is in force.
    ~VlmMapLayerStyleOverride();

    //! Puts the named stored style, or the style given as XML text, on the layer.
    void setOverrideStyle( const QString &style );

  private:
    QPointer<VlmMapLayer> mLayer;
    bool mStyleOverridden = false;
};

#endif // VLMMAPLAYERSTYLEOVERRIDE_H
