#ifndef VLMMESHRENDERERSCALARSETTINGS_H
#define VLMMESHRENDERERSCALARSETTINGS_H

#include "velm_core.h"
#include "vlmcolorrampshader.h"

#include <QDomDocument>
#include <QDomElement>

/**
 * How a scalar dataset group of a mesh is coloured: a colour-ramp shader (held by value), the
 * classification minimum and maximum it was built from, and an opacity.
 * The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshRendererScalarSettings
{
  public:
    VlmColorRampShader colorRampShader() const { return mColorRampShader; }
    void setColorRampShader( const VlmColorRampShader &shader ) { mColorRampShader = shader; }
    double classificationMinimum() const { return mClassificationMinimum; }
    double classificationMaximum() const { return mClassificationMaximum; }
    void setClassificationMinimumMaximum( double minimum, double maximum )
    {
      mClassificationMinimum = minimum;
      mClassificationMaximum = maximum;
    }
    double opacity() const { return mOpacity; }
    void setOpacity( double opacity ) { mOpacity = opacity; }

    //! A new "scalar-settings" element with the settings.
    QDomElement writeXml( QDomDocument &doc ) const;
    void readXml( const QDomElement &elem );

  private:
    VlmColorRampShader mColorRampShader;
    double mClassificationMinimum = 0;
    double mClassificationMaximum = 0;
    double mOpacity = 1;
};

#endif // VLMMESHRENDERERSCALARSETTINGS_H
