#ifndef VLMPAINTEFFECT_H
#define VLMPAINTEFFECT_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmmapunitscale.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPicture>
#include <QPointF>
#include <QRectF>
#include <QString>

class VlmRenderContext;

/**
 * A paint effect: modifies a QPicture drawing before it is rendered. A finished picture is
 * drawn through the effect with render(), or everything drawn to a render context between
 * begin() and end() is intercepted, modified and then drawn to the context's paint device.
 * Subclasses implement draw(), which draws the effect's result from the source picture.
 */
class VELM_CORE_EXPORT VlmPaintEffect : public VlmDeletionNotice
{
  public:
    //! How an effect inside an effect stack treats its result.
    enum DrawMode
    {
      Modifier,
      Render,
      ModifyAndRender
    };

    VlmPaintEffect() = default;
    VlmPaintEffect( const VlmPaintEffect &other );
    virtual ~VlmPaintEffect();

    //! The unique string that names the effect type.
    virtual QString type() const = 0;
    //! A deep copy of the effect.
    virtual VlmPaintEffect *clone() const = 0;
    //! The effect's state as a string map.
    virtual QMap<QString, QString> properties() const = 0;
    //! Restores the state from a string map.
    virtual void readProperties( const QMap<QString, QString> &props ) = 0;
    //! Saves the properties() map into \a element (as "prop" children); true on success.
    virtual bool saveProperties( QDomDocument &doc, QDomElement &element ) const;
    //! Restores the state from an element written by saveProperties(); true on success.
    virtual bool readProperties( const QDomElement &element );
    //! Renders \a picture through the effect onto the context's painter.
    virtual void render( QPicture &picture, VlmRenderContext &context );
    //! Starts intercepting the paint operations to the context until end().
    virtual void begin( VlmRenderContext &context );
    //! Ends the interception and draws the modified result to the context.
    virtual void end( VlmRenderContext &context );

    bool enabled() const { return mEnabled; }
    //! False disables the effect: the drawing then passes unchanged.
    void setEnabled( bool enabled );
    DrawMode drawMode() const { return mDrawMode; }
    void setDrawMode( DrawMode drawMode );

  protected:
    //! Draws the effect's result on the context: what subclasses implement.
    virtual void draw( VlmRenderContext &context ) = 0;
    //! Draws the source picture onto \a painter, at the painter's resolution.
    void drawSource( QPainter &painter );
    //! The picture the effect currently draws from, or null.
    const QPicture *source() const { return mPicture; }
    //! The source rendered to an image padded or cropped by boundingRect(), cached; the effect keeps it.
    QImage *sourceAsImage( VlmRenderContext &context );
    //! The offset at which the source image is drawn.
    QPointF imageOffset( const VlmRenderContext &context ) const;
    //! The rectangle needed to draw the effect: the source rectangle grown for offsets or blurring.
    virtual QRectF boundingRect( const QRectF &rect, const VlmRenderContext &context ) const;
    //! Scales \a painter so that a picture recorded at the default resolution plays at the painter's.
    void fixQPictureDpi( QPainter *painter ) const;

  private:
    QRectF imageBoundingRect( const VlmRenderContext &context ) const;

    bool mEnabled = true;
    DrawMode mDrawMode = ModifyAndRender;
    bool mRequiresQPainterDpiFix = true;
    const QPicture *mPicture = nullptr;
    QImage *mSourceImage = nullptr;
    QPointF mSourceImageOffset;
    QPainter *mPrevPainter = nullptr;
    QPainter *mEffectPainter = nullptr;
    QPicture *mTempPicture = nullptr;

    friend class VlmEffectStack;
};

/**
 * The standard effect that draws the source picture, with an opacity and a blend mode.
 */
class VELM_CORE_EXPORT VlmDrawSourceEffect : public VlmPaintEffect
{
  public:
    VlmDrawSourceEffect() = default;

    //! A new draw-source effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );

    QString type() const override { return QStringLiteral( "drawSource" ); }
    VlmDrawSourceEffect *clone() const override;
    QMap<QString, QString> properties() const override;
    void readProperties( const QMap<QString, QString> &props ) override;
    using VlmPaintEffect::readProperties;

    void setOpacity( double opacity ) { mOpacity = opacity; }
    //! Between 0 (fully transparent) and 1 (fully opaque).
    double opacity() const { return mOpacity; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

  protected:
    void draw( VlmRenderContext &context ) override;

  private:
    double mOpacity = 1.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
};

/**
 * Keeps the painter state of an effect drawing: saves the context's painter and, with an
 * effect, runs its begin(); the destructor runs the effect's end() and restores the painter.
 * A copy refers to the same context and effect but leaves the ending to the original.
 */
class VELM_CORE_EXPORT VlmEffectPainter
{
  public:
    VlmEffectPainter( VlmRenderContext &renderContext );
    VlmEffectPainter( VlmRenderContext &renderContext, VlmPaintEffect *effect );
    VlmEffectPainter( const VlmEffectPainter &other );
    ~VlmEffectPainter();

    //! Sets the effect to be painted: its begin() runs now, its end() when the painter goes.
    void setEffect( VlmPaintEffect *effect );

  private:
    VlmEffectPainter &operator=( const VlmEffectPainter & ) = delete;

    VlmRenderContext *mRenderContext = nullptr;
    VlmPaintEffect *mEffect = nullptr;
    QPainter *mPainter = nullptr;
    bool mOwnsState = true;
    bool mBegan = false;
};

/**
 * An owned paint effect held by value: copies clone the effect, so that objects holding one
 * (symbol layers) keep their default copy constructors.
 */
class VELM_CORE_EXPORT VlmPaintEffectHolder
{
  public:
    VlmPaintEffectHolder() = default;
    VlmPaintEffectHolder( const VlmPaintEffectHolder &other ) : mEffect( other.mEffect ? other.mEffect->clone() : nullptr ) {}
    VlmPaintEffectHolder &operator=( const VlmPaintEffectHolder &other )
    {
      if ( this != &other )
        reset( other.mEffect ? other.mEffect->clone() : nullptr );
      return *this;
    }
    ~VlmPaintEffectHolder() { delete mEffect; }

    VlmPaintEffect *get() const { return mEffect; }
    //! Takes ownership of \a effect, deleting the one held before.
    void reset( VlmPaintEffect *effect )
    {
      if ( effect == mEffect )
        return;
      delete mEffect;
      mEffect = effect;
    }

  private:
    VlmPaintEffect *mEffect = nullptr;
};

/**
 * Draws through an effect for the duration of a scope: begin() on construction, end() when
 * the scope ends; nothing when there is no effect or it is disabled.
 */
class VELM_CORE_EXPORT VlmPaintEffectScope
{
  public:
    VlmPaintEffectScope( VlmPaintEffect *effect, VlmRenderContext &context )
      : mEffect( effect && effect->enabled() ? effect : nullptr )
      , mContext( context )
    {
      if ( mEffect )
        mEffect->begin( mContext );
    }
    ~VlmPaintEffectScope()
    {
      if ( mEffect )
        mEffect->end( mContext );
    }
    VlmPaintEffectScope( const VlmPaintEffectScope & ) = delete;
    VlmPaintEffectScope &operator=( const VlmPaintEffectScope & ) = delete;

  private:
    VlmPaintEffect *mEffect = nullptr;
    VlmRenderContext &mContext;
};

/**
 * Reads typed values from an effect's property map: a key that is missing, or whose text does
 * not read as the type, leaves its target unchanged.
 */
class VELM_CORE_EXPORT VlmEffectPropertyReader
{
  public:
    explicit VlmEffectPropertyReader( const QMap<QString, QString> &props ) : mProps( props ) {}
    void read( const char *key, int &target ) const;
    void read( const char *key, double &target ) const;
    void read( const char *key, bool &target ) const;
    void read( const char *key, QColor &target ) const;
    void read( const char *key, QPainter::CompositionMode &target ) const;
    void read( const char *key, VlmUnitTypes::RenderUnit &target ) const;
    void read( const char *key, VlmMapUnitScale &target ) const;

  private:
    const QMap<QString, QString> &mProps;
};

//! Writes typed values into an effect's property map, in the forms VlmEffectPropertyReader reads.
class VELM_CORE_EXPORT VlmEffectPropertyWriter
{
  public:
    explicit VlmEffectPropertyWriter( QMap<QString, QString> &props ) : mProps( props ) {}
    void write( const char *key, int value );
    void write( const char *key, double value );
    void write( const char *key, bool value );
    void write( const char *key, const QColor &value );
    void write( const char *key, QPainter::CompositionMode value );
    void write( const char *key, VlmUnitTypes::RenderUnit value );
    void write( const char *key, const VlmMapUnitScale &value );

  private:
    QMap<QString, QString> &mProps;
};

//! Draws an effect's result \a image at \a at with its opacity and blend mode (the image is changed).
void vlmDrawEffectImage( QPainter *painter, const QPointF &at, QImage &image, double opacity, QPainter::CompositionMode mode );

//! Writes the enabled state and draw mode of \a effect into a property map (the common keys).
void vlmWriteEffectBase( const VlmPaintEffect &effect, QMap<QString, QString> &props );
//! Reads the common keys of a property map into \a effect.
void vlmReadEffectBase( VlmPaintEffect &effect, const QMap<QString, QString> &props );

#endif // VLMPAINTEFFECT_H
