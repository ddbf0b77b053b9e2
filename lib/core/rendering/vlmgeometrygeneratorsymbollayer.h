#ifndef VLMGEOMETRYGENERATORSYMBOLLAYER_H
#define VLMGEOMETRYGENERATORSYMBOLLAYER_H

#include "vlmsymbollayer.h"

#include <QMutex>
#include <memory>

class VlmExpression;
class VlmFillSymbol;
class VlmLineSymbol;
class VlmMarkerSymbol;

/**
 * A hybrid symbol layer that constructs its own geometry: it evaluates a geometry expression
 * for the feature being drawn and draws the result with a sub-symbol of the chosen type.
 */
class VELM_CORE_EXPORT VlmGeometryGeneratorSymbolLayer : public VlmSymbolLayer
{
  public:
    ~VlmGeometryGeneratorSymbolLayer() override;

    //! A new generator layer from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties );

    QString layerType() const override { return QStringLiteral( "GeometryGenerator" ); }
    //! Sets the type of symbol drawn below this layer; it should match the expression's result type.
    void setSymbolType( VlmSymbol::SymbolType symbolType );
    VlmSymbol::SymbolType symbolType() const { return mSymbolType; }

    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    VlmSymbolLayer *clone() const override;
    QMap<QString, QString> properties() const override;
    void drawPreviewIcon( VlmSymbolRenderContext &context, QSize size ) override;

    void setGeometryExpression( const QString &exp );
    QString geometryExpression() const;

    VlmSymbol *subSymbol() override { return mSymbol; }
    bool setSubSymbol( VlmSymbol *symbol ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    //! Always true: the layer makes its own geometry.
    bool isCompatibleWithSymbol( VlmSymbol *symbol ) const override;
    void setColor( const QColor &color ) override;

    //! Draws the layer for the feature of the context, from the geometry the expression gives.
    virtual void render( VlmSymbolRenderContext &context );

    //! The error of the last evaluation that failed, empty when the last one succeeded.
    QString lastError() const;

  private:
    VlmGeometryGeneratorSymbolLayer( const QString &expression );
    VlmGeometryGeneratorSymbolLayer( const VlmGeometryGeneratorSymbolLayer & ) = delete;

    std::unique_ptr<VlmExpression> mExpression;
    std::unique_ptr<VlmFillSymbol> mFillSymbol;
    std::unique_ptr<VlmLineSymbol> mLineSymbol;
    std::unique_ptr<VlmMarkerSymbol> mMarkerSymbol;
    VlmSymbol *mSymbol = nullptr;
    VlmSymbol::SymbolType mSymbolType = VlmSymbol::Marker;
    mutable QMutex mErrorMutex;
    QString mLastError;
};

#endif // VLMGEOMETRYGENERATORSYMBOLLAYER_H
