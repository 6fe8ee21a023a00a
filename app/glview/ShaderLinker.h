#pragma once

#include "kit/foundation/Error.h"

#include <array>
#include <memory>
#include <span>
#include <string>

// One linked GLSL program built from the resource files "<shaderName>.vsh" and "<shaderName>.fsh".
// "position" is bound to attribute 0 before linking; "positionMatrix" is read after. Attribute
// arrays 1, 2 and 4 are disabled whenever a program is selected (only the line quad program reads
// one, 1, and enables it again). Creation fails, logging the reason as an error naming the program
// (and the GL info log), when a source cannot be read, compiled or linked; no GL object is left
// behind then, and whoever needed the program draws nothing without it. The program is deleted with its object.
// Thread: the canvas's draw thread, with its context current.
class ShaderLinker {
public:
    virtual ~ShaderLinker();
    ShaderLinker(const ShaderLinker&) = delete;
    ShaderLinker& operator=(const ShaderLinker&) = delete;

    // Builds a program of kind T (a subclass) from the named sources.
    template <typename T> [[nodiscard]] static kit::Expected<std::unique_ptr<T>> create(const std::string& name)
    {
        std::unique_ptr<T> linker(new T(name));
        if (auto built = linker->build(); !built)
            return kit::Unexpected(built.error());
        return linker;
    }

    // Compiles the file as a shader of `type`; the shader name is handed back through `shader`.
    [[nodiscard]] static bool compileShader(unsigned& shader, unsigned type, const std::string& filePath);
    [[nodiscard]] static bool linkProgram(unsigned program);

    virtual void useProgram();
    // Loads 16 floats, column after column, into "positionMatrix".
    void setSceneMatrix(const float* matrix);
    // Points attribute 0 at the float data.
    void pushPositionCoordinates(int componentsPerVertex, int strideBytes, const float* data);
    void deleteProgram();

    const std::string& shaderName() const { return name; }
    int program() const { return programName; }

protected:
    explicit ShaderLinker(std::string name);

    virtual void loadPrelinkedAttributes();
    virtual void loadAfterlinkedAttributes();
    void enableAttributeArrays(bool textureCoordinates);
    int uniformLocation(const char* uniform) const;

private:
    [[nodiscard]] kit::Expected<void> build();

    int programName = 0;
    int matrixAttrubuteID = -1;
    std::string name;
};

// Draws a texture multiplied by a blend colour. The blend colour is held back until the program is
// next selected, so one set after `useProgram` shows from the following `useProgram` on.
class SingleTextureShaderLinker : public ShaderLinker {
public:
    void useProgram() override;
    // Points attribute 3 ("textureCoordinates") at two floats per vertex.
    void pushTextureCoordinates(int strideBytes, const float* data);
    // Binds the texture on unit 1 for "texture1".
    void setTexture(unsigned texture);
    // Keeps the colour (4 floats, RGBA) for the next `commitColorChange`.
    void setBlendColor(const float* rgba);
    void commitColorChange();
    // Binds the texture on the active unit and points "texture1" at unit 0.
    void pushTextureToProgram(unsigned texture);

protected:
    friend class ShaderLinker;
    using ShaderLinker::ShaderLinker;
    void loadPrelinkedAttributes() override;
    void loadAfterlinkedAttributes() override;

private:
    int textureAttribute = -1;
    int blendColorUniform = -1;
    std::array<float, 4> blendColorBuffer { 1, 1, 1, 1 };
};

// Maps a texture onto two colours: its red channel weighs the foreground against the background,
// its alpha covers both. The colour setters act at once on the program in use.
class ColorMapTextureShaderLinker : public SingleTextureShaderLinker {
public:
    void setForegroundColorArr4(const float* rgba);
    void setBackgroundColorArr4(const float* rgba);
    void setForegroundColor(float red, float green, float blue, float alpha = 1);
    void setBackgroundColor(float red, float green, float blue, float alpha = 1);

protected:
    friend class ShaderLinker;
    using SingleTextureShaderLinker::SingleTextureShaderLinker;
    void loadAfterlinkedAttributes() override;

private:
    int foregroundColorUniform = -1;
    int backgroundColorUniform = -1;
};

// The colour map over many quads in one draw: each vertex comes placed in clip space and names
// which of up to four textures, bound on units 2 to 5, its quad reads (attribute 1, "piece", one
// float per vertex). Texture unit 1, which the other programs sample, is left alone.
class LineQuadShaderLinker final : public ColorMapTextureShaderLinker {
public:
    static constexpr int kTextureUnits = 4;

    void useProgram() override;
    void pushPieces(int strideBytes, const float* data);
    // Binds the textures, in piece order, on the program's units; the active unit stays as it was.
    void setPieceTextures(std::span<const unsigned> textures);

private:
    friend class ShaderLinker;
    using ColorMapTextureShaderLinker::ColorMapTextureShaderLinker;
    void loadPrelinkedAttributes() override;
    void loadAfterlinkedAttributes() override;
};

// Fills with one colour, set at once on the program in use.
class SingleColorShaderLinker final : public ShaderLinker {
public:
    void setColorWithRed(float red, float green, float blue, float alpha);
    void setColorAtLocation(const float* rgba);

private:
    friend class ShaderLinker;
    using ShaderLinker::ShaderLinker;
    void loadAfterlinkedAttributes() override;

    int colorUniform = -1;
};
