/*
 * Builds GLSL programs from shader files and feeds them attributes, uniforms and textures.
 * Building compiles both shaders, binds attribute numbers, links, then looks up uniform locations;
 * subclasses extend the two hooks around the link and call their base's hook first. To draw, a
 * program is selected with `useProgram` before its uniforms are set, because GL applies uniform
 * calls to the program in use. Attribute arrays, texture bindings and the active unit belong to
 * the context, so they carry over from one program to the next.
 */
#include "app/glview/ShaderLinker.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/gl/GLError.h"

#include <GLES2/gl2.h>

#include <vector>

namespace {

// The programs share these fixed numbers, so the push methods can set pointers without asking a
// program for its locations.
constexpr GLuint kPositionAttribute = 0;
constexpr GLuint kTextureCoordinatesAttribute = 3;
constexpr GLuint kPieceAttribute = 1;
constexpr GLuint kUnusedAttributes[] = { 4, kPieceAttribute, 2 };
constexpr GLint kFirstPieceUnit = 2;

std::string resourcePath(const std::string& name, const std::string& extension)
{
    return kit::appendPathComponent(kit::Bundle::main().resourcePath(), name + "." + extension);
}

template <typename GetLength, typename GetLog> std::string infoLog(GLuint object, GetLength getLength, GetLog getLog)
{
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating null, so a length of 1 is an empty log.
    if (length <= 1)
        return {};
    std::vector<char> log(static_cast<std::size_t>(length));
    getLog(object, length, nullptr, log.data());
    return log.data();
}

} // namespace

ShaderLinker::ShaderLinker(std::string name)
    : name(std::move(name))
{
}

ShaderLinker::~ShaderLinker()
{
    deleteProgram();
}

// Runs from `create` once the object is complete: called from the base constructor, the virtual
// hooks would not reach the subclass.
kit::Expected<void> ShaderLinker::build()
{
    programName = static_cast<int>(glCreateProgram());
    const auto program = static_cast<GLuint>(programName);
    // Deleting the program also sets its name to 0, so the destructor that follows a failed build
    // has nothing left to delete.
    auto failWith = [&](const std::string& message) {
        kit::logError(message + " (" + name + ")");
        deleteProgram();
        return kit::fail("ShaderLinker", 1, message + " (" + name + ")");
    };
    GLuint vertexShader = 0;
    if (!compileShader(vertexShader, GL_VERTEX_SHADER, resourcePath(name, "vsh")))
        return failWith("Failed to compile vertex shader");
    GLuint fragmentShader = 0;
    if (!compileShader(fragmentShader, GL_FRAGMENT_SHADER, resourcePath(name, "fsh"))) {
        // Not attached yet, so deleting the program would not take this shader with it.
        glDeleteShader(vertexShader);
        return failWith("Failed to compile fragment shader");
    }
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    // Attribute bindings take effect at the next link, so they have to be made before it.
    loadPrelinkedAttributes();
    kit::gl::checkGLError();
    if (!linkProgram(program)) {
        // Both shaders are still attached, so this only marks them; they go when `failWith`
        // deletes the program.
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
        return failWith("Failed to link program: " + std::to_string(program));
    }
    // Uniform locations exist only once the program is linked.
    loadAfterlinkedAttributes();
    // The linked program keeps working without its shaders.
    glDetachShader(program, vertexShader);
    glDeleteShader(vertexShader);
    glDetachShader(program, fragmentShader);
    glDeleteShader(fragmentShader);
    return {};
}

// `shader` is written only on success; on failure the caller's value stays and there is no shader
// for it to delete.
bool ShaderLinker::compileShader(unsigned& shader, unsigned type, const std::string& filePath)
{
    // An unreadable file and an empty one both end up as an empty string and fail alike.
    const auto source = kit::readFileContents(filePath).value_or(std::string());
    if (source.empty()) {
        kit::logError("Failed to load shader string: " + filePath);
        return false;
    }
    const GLuint made = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(made, 1, &text, nullptr);
    glCompileShader(made);
    // The log is written before the status is checked, so warnings from a successful compile show
    // up too.
    if (auto log = infoLog(made, glGetShaderiv, glGetShaderInfoLog); !log.empty())
        kit::logDebug("Shader compile log:\n" + log);
    GLint status = GL_FALSE;
    glGetShaderiv(made, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE) {
        glDeleteShader(made);
        return false;
    }
    shader = made;
    return true;
}

bool ShaderLinker::linkProgram(unsigned program)
{
    glLinkProgram(program);
    if (auto log = infoLog(program, glGetProgramiv, glGetProgramInfoLog); !log.empty())
        kit::logDebug("Program link log:\n" + log);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

void ShaderLinker::loadPrelinkedAttributes()
{
    glBindAttribLocation(static_cast<GLuint>(programName), kPositionAttribute, "position");
}

void ShaderLinker::loadAfterlinkedAttributes()
{
    matrixAttrubuteID = uniformLocation("positionMatrix");
}

// Gives -1 when the linked program has no active uniform of that name. GL ignores values sent to
// location -1, so a shader without the uniform still draws.
int ShaderLinker::uniformLocation(const char* uniform) const
{
    return glGetUniformLocation(static_cast<GLuint>(programName), uniform);
}

// Enabled arrays outlast a change of program, so those the last program left on are switched off
// here. A subclass that needs one of the unused attributes must enable it after this call.
void ShaderLinker::enableAttributeArrays(bool textureCoordinates)
{
    glUseProgram(static_cast<GLuint>(programName));
    glEnableVertexAttribArray(kPositionAttribute);
    if (textureCoordinates)
        glEnableVertexAttribArray(kTextureCoordinatesAttribute);
    else
        glDisableVertexAttribArray(kTextureCoordinatesAttribute);
    for (auto unused : kUnusedAttributes)
        glDisableVertexAttribArray(unused);
}

void ShaderLinker::useProgram()
{
    enableAttributeArrays(false);
}

void ShaderLinker::setSceneMatrix(const float* matrix)
{
    glUniformMatrix4fv(matrixAttrubuteID, 1, GL_FALSE, matrix);
    kit::gl::checkGLError();
}

// With no buffer bound to GL_ARRAY_BUFFER, GL keeps just the pointer and reads the floats when
// drawing, so the data must stay alive and in place until the draw call.
void ShaderLinker::pushPositionCoordinates(int componentsPerVertex, int strideBytes, const float* data)
{
    glVertexAttribPointer(kPositionAttribute, componentsPerVertex, GL_FLOAT, GL_FALSE, strideBytes, data);
}

// Resetting the name to 0 makes a second call harmless, such as the destructor's after an explicit
// deletion.
void ShaderLinker::deleteProgram()
{
    if (programName != 0)
        glDeleteProgram(static_cast<GLuint>(programName));
    programName = 0;
}

void SingleTextureShaderLinker::loadPrelinkedAttributes()
{
    ShaderLinker::loadPrelinkedAttributes();
    glBindAttribLocation(static_cast<GLuint>(program()), kTextureCoordinatesAttribute, "textureCoordinates");
}

void SingleTextureShaderLinker::loadAfterlinkedAttributes()
{
    ShaderLinker::loadAfterlinkedAttributes();
    textureAttribute = uniformLocation("texture1");
    blendColorUniform = uniformLocation("blendColor");
}

// The colour is sent after the program is selected, since the uniform call would otherwise reach
// the previous program.
void SingleTextureShaderLinker::useProgram()
{
    enableAttributeArrays(true);
    commitColorChange();
}

void SingleTextureShaderLinker::pushTextureCoordinates(int strideBytes, const float* data)
{
    glVertexAttribPointer(kTextureCoordinatesAttribute, 2, GL_FLOAT, GL_FALSE, strideBytes, data);
}

// Unit 1 is still the active unit afterwards, so a later plain glBindTexture lands there.
void SingleTextureShaderLinker::setTexture(unsigned texture)
{
    glActiveTexture(GL_TEXTURE1);
    kit::gl::checkGLError();
    glBindTexture(GL_TEXTURE_2D, texture);
    kit::gl::checkGLError();
    glUniform1i(textureAttribute, 1);
    kit::gl::checkGLError();
}

// Copies the four floats, so the caller's array need not outlive the call.
void SingleTextureShaderLinker::setBlendColor(const float* rgba)
{
    std::copy(rgba, rgba + 4, blendColorBuffer.begin());
}

void SingleTextureShaderLinker::commitColorChange()
{
    glUniform4fv(blendColorUniform, 1, blendColorBuffer.data());
}

// The sampler reads unit 0 whichever unit is active, so unit 0 must be the active one for this
// texture to be drawn.
void SingleTextureShaderLinker::pushTextureToProgram(unsigned texture)
{
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(textureAttribute, 0);
}

void ColorMapTextureShaderLinker::loadAfterlinkedAttributes()
{
    SingleTextureShaderLinker::loadAfterlinkedAttributes();
    foregroundColorUniform = uniformLocation("foregroundColor");
    backgroundColorUniform = uniformLocation("backgroundColor");
}

// GL stores uniform values in the program, so a colour set here lasts through switches to other
// programs until it is set again.
void ColorMapTextureShaderLinker::setForegroundColorArr4(const float* rgba)
{
    glUniform4fv(foregroundColorUniform, 1, rgba);
}

void ColorMapTextureShaderLinker::setBackgroundColorArr4(const float* rgba)
{
    glUniform4fv(backgroundColorUniform, 1, rgba);
}

void ColorMapTextureShaderLinker::setForegroundColor(float red, float green, float blue, float alpha)
{
    glUniform4f(foregroundColorUniform, red, green, blue, alpha);
}

void ColorMapTextureShaderLinker::setBackgroundColor(float red, float green, float blue, float alpha)
{
    glUniform4f(backgroundColorUniform, red, green, blue, alpha);
}

void LineQuadShaderLinker::loadPrelinkedAttributes()
{
    ColorMapTextureShaderLinker::loadPrelinkedAttributes();
    glBindAttribLocation(static_cast<GLuint>(program()), kPieceAttribute, "piece");
}

void LineQuadShaderLinker::loadAfterlinkedAttributes()
{
    ColorMapTextureShaderLinker::loadAfterlinkedAttributes();
    // The units never change, so the samplers are pointed at them once.
    std::array<GLint, kTextureUnits> units {};
    // Fills the array with units 2, 3, 4 and 5, one for each element of "pieces".
    for (int index = 0; index < kTextureUnits; ++index)
        units[static_cast<std::size_t>(index)] = kFirstPieceUnit + index;
    // Uniform calls need the program in use, so creating this linker leaves its program selected.
    glUseProgram(static_cast<GLuint>(program()));
    glUniform1iv(uniformLocation("pieces"), kTextureUnits, units.data());
}

void LineQuadShaderLinker::useProgram()
{
    ColorMapTextureShaderLinker::useProgram();
    // Has to follow the base call, which switches this array off with the unused ones.
    glEnableVertexAttribArray(kPieceAttribute);
}

void LineQuadShaderLinker::pushPieces(int strideBytes, const float* data)
{
    glVertexAttribPointer(kPieceAttribute, 1, GL_FLOAT, GL_FALSE, strideBytes, data);
}

// Expects at most `kTextureUnits` textures: a fifth would go to unit 6, which "pieces" does not
// read. With fewer, the remaining units keep their earlier bindings.
void LineQuadShaderLinker::setPieceTextures(std::span<const unsigned> textures)
{
    // The query returns the enum itself, such as GL_TEXTURE1, so it can be passed back unchanged
    // below.
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (std::size_t index = 0; index < textures.size(); ++index) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + kFirstPieceUnit + static_cast<GLint>(index)));
        glBindTexture(GL_TEXTURE_2D, textures[index]);
    }
    glActiveTexture(static_cast<GLenum>(active));
    kit::gl::checkGLError();
}

void SingleColorShaderLinker::loadAfterlinkedAttributes()
{
    ShaderLinker::loadAfterlinkedAttributes();
    colorUniform = uniformLocation("color");
}

// Needs this program in use; the inherited `useProgram` selects it with the texture coordinate
// array off.
void SingleColorShaderLinker::setColorWithRed(float red, float green, float blue, float alpha)
{
    glUniform4f(colorUniform, red, green, blue, alpha);
}

void SingleColorShaderLinker::setColorAtLocation(const float* rgba)
{
    glUniform4fv(colorUniform, 1, rgba);
}
